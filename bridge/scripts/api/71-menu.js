
    // ---- menu -------------------------------------------------------------
    // Menus and their items live in the shell; each page object knows its
    // resource id, item id and kind. Every command but `new` and
    // `create_default` names its object by {rid, kind}.

    class MenuItemBase extends Resource {
        #id;
        #kind;

        constructor(rid, id, kind) {
            super(rid);
            this.#id = id;
            this.#kind = kind;
        }

        get id() {
            return this.#id;
        }

        get kind() {
            return this.#kind;
        }

        menuCommand(command, args = {}) {
            return invoke(`plugin:menu|${command}`, { rid: this.rid, kind: this.kind, ...args });
        }
    }

    // Turns page-side options into the shell's: an `action` function becomes
    // a channel under `handler`, images become ids, nested items become
    // references [rid, id] or options of their own.
    function menuOptions(options) {
        const { action, ...rest } = options || {};
        const result = { ...rest };
        if (action) {
            result.handler = new Channel(action);
        }
        if ("icon" in result) {
            result.icon = imageArgument(result.icon);
        }
        if (Array.isArray(result.items)) {
            result.items = result.items.map(menuItemArgument);
        }
        return result;
    }

    function menuItemArgument(item) {
        if (item instanceof MenuItemBase) {
            return [item.rid, item.id];
        }
        return menuOptions(item);
    }

    async function newMenuObject(kind, options) {
        const { handler, ...rest } = menuOptions(options);
        return invoke("plugin:menu|new", { kind, options: rest, handler: handler || new Channel() });
    }

    const menuKinds = {};

    function menuItemFromEntry([rid, id, kind]) {
        const Class = menuKinds[kind];
        return Class ? new Class(rid, id) : new MenuItemBase(rid, id, kind);
    }

    // Members shared by the item classes, mixed in where the shell supports them.
    const textMembers = {
        async text() {
            return this.menuCommand("text");
        },
        async setText(text) {
            return this.menuCommand("set_text", { text });
        },
    };

    const enabledMembers = {
        async isEnabled() {
            return this.menuCommand("is_enabled");
        },
        async setEnabled(enabled) {
            return this.menuCommand("set_enabled", { enabled });
        },
    };

    const acceleratorMembers = {
        async setAccelerator(accelerator) {
            return this.menuCommand("set_accelerator", { accelerator });
        },
    };

    const iconMembers = {
        async setIcon(icon) {
            return this.menuCommand("set_icon", { icon: imageArgument(icon) });
        },
    };

    const containerMembers = {
        async append(items) {
            return this.menuCommand("append", { items: [].concat(items).map(menuItemArgument) });
        },
        async prepend(items) {
            return this.menuCommand("prepend", { items: [].concat(items).map(menuItemArgument) });
        },
        async insert(items, position) {
            return this.menuCommand("insert", { items: [].concat(items).map(menuItemArgument), position });
        },
        async remove(item) {
            return this.menuCommand("remove", { item: [item.rid, item.kind] });
        },
        async removeAt(position) {
            const entry = await this.menuCommand("remove_at", { position });
            return entry ? menuItemFromEntry(entry) : null;
        },
        async items() {
            return (await this.menuCommand("items")).map(menuItemFromEntry);
        },
        async get(id) {
            const entry = await this.menuCommand("get", { id });
            return entry ? menuItemFromEntry(entry) : null;
        },
        // `at` is a LogicalPosition or PhysicalPosition; `window` a label or a window object.
        async popup(at, window) {
            return this.menuCommand("popup", {
                window: window && typeof window === "object" ? window.label : window,
                at: at == null ? null : asPosition(at),
            });
        },
    };

    function defineMenuClass(kind, mixins) {
        const Class = class extends MenuItemBase {
            constructor(rid, id) {
                super(rid, id, kind);
            }

            static async new(options) {
                const [rid, id] = await newMenuObject(kind, options);
                return new Class(rid, id);
            }
        };
        for (const members of mixins) {
            Object.assign(Class.prototype, members);
        }
        menuKinds[kind] = Class;
        return Class;
    }

    const MenuItem = defineMenuClass("MenuItem", [textMembers, enabledMembers, acceleratorMembers]);
    const CheckMenuItem = defineMenuClass("Check", [
        textMembers,
        enabledMembers,
        acceleratorMembers,
        {
            async isChecked() {
                return this.menuCommand("is_checked");
            },
            async setChecked(checked) {
                return this.menuCommand("set_checked", { checked });
            },
        },
    ]);
    const IconMenuItem = defineMenuClass("Icon", [
        textMembers,
        enabledMembers,
        acceleratorMembers,
        iconMembers,
    ]);
    const PredefinedMenuItem = defineMenuClass("Predefined", [textMembers]);
    const Submenu = defineMenuClass("Submenu", [
        textMembers,
        enabledMembers,
        iconMembers,
        containerMembers,
        {
            async setAsWindowsMenuForNSApp() {
                return this.menuCommand("set_as_windows_menu_for_nsapp");
            },
            async setAsHelpMenuForNSApp() {
                return this.menuCommand("set_as_help_menu_for_nsapp");
            },
        },
    ]);
    const Menu = defineMenuClass("Menu", [
        containerMembers,
        {
            // Returns the menu that was installed before, or null.
            async setAsAppMenu() {
                const previous = await this.menuCommand("set_as_app_menu");
                return previous ? new Menu(previous[0], previous[1]) : null;
            },
            async setAsWindowMenu(window) {
                const previous = await this.menuCommand("set_as_window_menu", {
                    window: window && typeof window === "object" ? window.label : window,
                });
                return previous ? new Menu(previous[0], previous[1]) : null;
            },
        },
    ]);

    // The shell's default menu: Edit, Window and Help.
    Menu.default = async function () {
        const [rid, id] = await invoke("plugin:menu|create_default");
        return new Menu(rid, id);
    };

    const menu = Object.freeze({
        CheckMenuItem,
        IconMenuItem,
        Menu,
        MenuItem,
        MenuItemBase,
        PredefinedMenuItem,
        Submenu,
    });
