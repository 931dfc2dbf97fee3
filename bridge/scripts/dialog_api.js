// Adds the `dialog` namespace to the page-API object, when that object exists.
(function () {
    const api = window.__VELORA__;
    if (!api) {
        return;
    }

    function invoke(cmd, args) {
        return window.__VELORA_INTERNALS__.invoke(cmd, args);
    }

    // A text option is the title.
    function dialogOptions(options) {
        return typeof options === "string" ? { title: options } : options || {};
    }

    // The shell's `buttons` value: a button-set name ("Ok", "OkCancel", "YesNo",
    // "YesNoCancel"), or custom labels given as {ok}, {ok, cancel},
    // {yes, no, cancel} under `buttons`, or as okLabel / cancelLabel.
    function buttonsOf(options) {
        const buttons = options.buttons;
        if (typeof buttons === "string") {
            return buttons;
        }
        if (buttons && typeof buttons === "object") {
            if (buttons.yes !== undefined) {
                return { YesNoCancelCustom: [buttons.yes, buttons.no, buttons.cancel] };
            }
            if (buttons.cancel !== undefined) {
                return { OkCancelCustom: [buttons.ok, buttons.cancel] };
            }
            return { OkCustom: buttons.ok };
        }
        if (options.okLabel !== undefined && options.cancelLabel !== undefined) {
            return { OkCancelCustom: [options.okLabel, options.cancelLabel] };
        }
        if (options.okLabel !== undefined) {
            return { OkCustom: options.okLabel };
        }
        return undefined;
    }

    // Answers with the label of the button pressed.
    async function message(text, options) {
        const opts = dialogOptions(options);
        return invoke("plugin:dialog|message", {
            message: String(text),
            title: opts.title,
            kind: opts.kind,
            buttons: buttonsOf(opts),
        });
    }

    // A two-button question that resolves to whether the accepting button
    // was pressed. Custom labels replace both buttons, so a missing one falls
    // back to the standard label of the set.
    async function question(text, options, set, accept, reject) {
        const opts = dialogOptions(options);
        const custom = opts.okLabel !== undefined || opts.cancelLabel !== undefined;
        const acceptLabel = opts.okLabel !== undefined ? opts.okLabel : accept;
        const rejectLabel = opts.cancelLabel !== undefined ? opts.cancelLabel : reject;
        const buttons = custom ? { ok: acceptLabel, cancel: rejectLabel } : set;
        const answer = await message(text, { title: opts.title, kind: opts.kind, buttons });
        return answer === acceptLabel;
    }

    async function ask(text, options) {
        return question(text, options, "YesNo", "Yes", "No");
    }

    async function confirm(text, options) {
        return question(text, options, "OkCancel", "Ok", "Cancel");
    }

    // The options object is frozen before it is sent.
    async function open(options = {}) {
        if (typeof options === "object") {
            Object.freeze(options);
        }
        return invoke("plugin:dialog|open", { options });
    }

    async function save(options = {}) {
        if (typeof options === "object") {
            Object.freeze(options);
        }
        return invoke("plugin:dialog|save", { options });
    }

    Object.defineProperty(api, "dialog", {
        value: Object.freeze({ ask, confirm, message, open, save }),
        enumerable: true,
    });
})();
