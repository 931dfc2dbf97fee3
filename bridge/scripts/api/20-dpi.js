
    // ---- dpi --------------------------------------------------------------
    // Sizes and positions in logical or physical pixels. On the wire the plain
    // classes are {width, height} / {x, y}; Size and Position wrap either kind
    // as {Logical: ...} or {Physical: ...} for commands that accept both.

    // Accepts (a, b), a record {[first], [second]} or a wrapper {[kind]: record}.
    function pairFrom(args, kind, first, second) {
        if (args.length === 1) {
            const record = args[0][kind] || args[0];
            return [record[first], record[second]];
        }
        return [args[0], args[1]];
    }

    class LogicalSize {
        type = "Logical";

        constructor(...args) {
            [this.width, this.height] = pairFrom(args, "Logical", "width", "height");
        }

        toLogical() {
            return this;
        }

        toPhysical(scaleFactor) {
            return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { width: this.width, height: this.height };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    class PhysicalSize {
        type = "Physical";

        constructor(...args) {
            [this.width, this.height] = pairFrom(args, "Physical", "width", "height");
        }

        toLogical(scaleFactor) {
            return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
        }

        toPhysical() {
            return this;
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { width: this.width, height: this.height };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    class Size {
        constructor(size) {
            this.size = size;
        }

        toLogical(scaleFactor) {
            return this.size.toLogical(scaleFactor);
        }

        toPhysical(scaleFactor) {
            return this.size.toPhysical(scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { [this.size.type]: { width: this.size.width, height: this.size.height } };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    class LogicalPosition {
        type = "Logical";

        constructor(...args) {
            [this.x, this.y] = pairFrom(args, "Logical", "x", "y");
        }

        toLogical() {
            return this;
        }

        toPhysical(scaleFactor) {
            return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { x: this.x, y: this.y };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    class PhysicalPosition {
        type = "Physical";

        constructor(...args) {
            [this.x, this.y] = pairFrom(args, "Physical", "x", "y");
        }

        toLogical(scaleFactor) {
            return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
        }

        toPhysical() {
            return this;
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { x: this.x, y: this.y };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    class Position {
        constructor(position) {
            this.position = position;
        }

        toLogical(scaleFactor) {
            return this.position.toLogical(scaleFactor);
        }

        toPhysical(scaleFactor) {
            return this.position.toPhysical(scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { [this.position.type]: { x: this.position.x, y: this.position.y } };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    // Setters take a plain size or position, or an already wrapped one.
    const asSize = (value) => (value == null || value instanceof Size ? value : new Size(value));
    const asPosition = (value) =>
        value == null || value instanceof Position ? value : new Position(value);

    const dpi = Object.freeze({
        LogicalPosition,
        LogicalSize,
        PhysicalPosition,
        PhysicalSize,
        Position,
        Size,
    });
