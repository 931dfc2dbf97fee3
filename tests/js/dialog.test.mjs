// The dialog namespace: button forms, ask/confirm answers, open/save options.
import { test } from "node:test";
import assert from "node:assert/strict";
import { answering, createPage, sentCommands } from "./harness.mjs";

const messageCases = [
    // [options, buttons sent]
    [undefined, undefined],
    [{ buttons: "YesNoCancel" }, "YesNoCancel"],
    [{ buttons: { ok: "Got it" } }, { OkCustom: "Got it" }],
    [{ buttons: { ok: "Send", cancel: "Keep" } }, { OkCancelCustom: ["Send", "Keep"] }],
    [{ buttons: { yes: "Save", no: "Discard", cancel: "Back" } }, { YesNoCancelCustom: ["Save", "Discard", "Back"] }],
    [{ okLabel: "Fine" }, { OkCustom: "Fine" }],
    [{ okLabel: "Go", cancelLabel: "Stop" }, { OkCancelCustom: ["Go", "Stop"] }],
];

for (const [options, buttons] of messageCases) {
    test(`dialog.message with ${JSON.stringify(options)}`, async () => {
        const page = createPage({ fetch: answering({ "plugin:dialog|message": "Ok" }) });
        const answer = await page.window.__VELORA__.dialog.message("50% done", {
            title: "Velora",
            kind: "warning",
            ...options,
        });
        assert.equal(answer, "Ok");
        const expected = { message: "50% done", title: "Velora", kind: "warning" };
        if (buttons !== undefined) {
            expected.buttons = buttons;
        }
        assert.deepEqual(sentCommands(page), [["plugin:dialog|message", expected]]);
    });
}

const questionCases = [
    // [function, options, reply, buttons sent, result]
    ["ask", undefined, "Yes", "YesNo", true],
    ["ask", undefined, "No", "YesNo", false],
    ["ask", { okLabel: "Delete" }, "Delete", { OkCancelCustom: ["Delete", "No"] }, true],
    ["ask", { okLabel: "Delete", cancelLabel: "Keep" }, "Keep", { OkCancelCustom: ["Delete", "Keep"] }, false],
    ["confirm", undefined, "Ok", "OkCancel", true],
    ["confirm", undefined, "Cancel", "OkCancel", false],
    ["confirm", { okLabel: "Save" }, "Ok", { OkCancelCustom: ["Save", "Cancel"] }, false],
    ["confirm", "A title", "Ok", "OkCancel", true],
];

for (const [name, options, reply, buttons, result] of questionCases) {
    test(`dialog.${name} with ${JSON.stringify(options)} answered ${reply}`, async () => {
        const page = createPage({ fetch: answering({ "plugin:dialog|message": reply }) });
        assert.equal(await page.window.__VELORA__.dialog[name]("Really?", options), result);
        const [[cmd, args]] = sentCommands(page);
        assert.equal(cmd, "plugin:dialog|message");
        assert.deepEqual(args.buttons, buttons);
        assert.equal(args.message, "Really?");
        if (typeof options === "string") {
            assert.equal(args.title, options);
        }
    });
}

test("open and save freeze their options and send them under `options`", async () => {
    const page = createPage({
        fetch: answering({ "plugin:dialog|open": ["/a.md"], "plugin:dialog|save": "/b.md" }),
    });
    const { dialog } = page.window.__VELORA__;
    const openOptions = { multiple: true, filters: [{ name: "Markdown", extensions: ["md"] }] };
    assert.deepEqual(await dialog.open(openOptions), ["/a.md"]);
    assert.ok(Object.isFrozen(openOptions));
    assert.equal(await dialog.save({ defaultPath: "b.md" }), "/b.md");
    await dialog.open();
    assert.deepEqual(sentCommands(page), [
        ["plugin:dialog|open", { options: openOptions }],
        ["plugin:dialog|save", { options: { defaultPath: "b.md" } }],
        ["plugin:dialog|open", { options: {} }],
    ]);
});

test("the dialog script adds nothing when the page-API object is absent", async () => {
    const { readScript } = await import("./harness.mjs");
    const vm = await import("node:vm");
    const sandbox = {};
    sandbox.window = sandbox;
    vm.createContext(sandbox);
    vm.runInContext(readScript("dialog_api.js"), sandbox);
    assert.equal(sandbox.__VELORA__, undefined);
});
