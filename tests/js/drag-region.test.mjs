// Drag regions: which left presses move the window, which toggle
// maximisation, and which are left to the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createPage, settle } from "./harness.mjs";

const DRAG = "data-velora-drag-region";
const START = "plugin:window|start_dragging";
const TOGGLE = "plugin:window|internal_toggle_maximize";

// Each path is listed from the target outwards as [tag, attributes];
// "text" stands for a non-element entry (a text node, the document...).
const cases = [
    ["target marked with an empty value", [["div", { [DRAG]: "" }], ["body", {}]], {}, START],
    ["target marked true", [["div", { [DRAG]: "true" }]], {}, START],
    ["ancestor marked with an empty value", [["span", {}], ["div", { [DRAG]: "" }]], {}, null],
    ["ancestor marked deep", [["span", {}], ["p", {}], ["header", { [DRAG]: "deep" }]], {}, START],
    ["button inside a deep region", [["button", {}], ["header", { [DRAG]: "deep" }]], {}, null],
    ["plain element inside a link inside a region", [["span", {}], ["a", {}], ["header", { [DRAG]: "deep" }]], {}, null],
    ["marked button itself", [["button", { [DRAG]: "" }]], {}, START],
    ["false inside deep", [["span", {}], ["div", { [DRAG]: "false" }], ["header", { [DRAG]: "deep" }]], {}, null],
    ["non-element entries are skipped", ["text", ["span", {}], "text", ["header", { [DRAG]: "deep" }]], {}, START],
    ["non-element target, element marked empty", ["text", ["div", { [DRAG]: "" }]], {}, null],
    ["no region at all", [["span", {}], ["body", {}]], {}, null],
    ["contenteditable ancestor", [["span", {}], ["div", { contenteditable: "" }], ["header", { [DRAG]: "deep" }]], {}, null],
    ["contenteditable false", [["span", {}], ["div", { contenteditable: "false" }], ["header", { [DRAG]: "deep" }]], {}, START],
    ["tabindex -1 is not clickable", [["div", { tabindex: "-1" }], ["header", { [DRAG]: "deep" }]], {}, START],
    ["tabindex 0 is clickable", [["div", { tabindex: "0" }], ["header", { [DRAG]: "deep" }]], {}, null],
    ["role button", [["div", { role: "button" }], ["header", { [DRAG]: "deep" }]], {}, null],
    ["role presentation", [["div", { role: "presentation" }], ["header", { [DRAG]: "deep" }]], {}, START],
    ["double click toggles maximisation", [["div", { [DRAG]: "" }]], { detail: 2 }, TOGGLE],
    ["triple click does nothing", [["div", { [DRAG]: "" }]], { detail: 3 }, null],
    ["right button does nothing", [["div", { [DRAG]: "deep" }]], { button: 2 }, null],
    ["middle button does nothing", [["div", { [DRAG]: "deep" }]], { button: 1 }, null],
];

for (const [description, path, press, command] of cases) {
    test(`drag region: ${description}`, async () => {
        const page = createPage();
        const entries = path.map((entry) => (entry === "text" ? { nodeType: 3 } : page.element(...entry)));
        const event = page.mousedown({ path: entries, ...press });
        await settle();
        const sent = page.fetchCalls.map((c) => [decodeURIComponent(c.url.slice("ipc://localhost/".length)), c.init.body]);
        if (command) {
            assert.deepEqual(sent, [[command, "{}"]]);
            assert.equal(event.defaultPrevented, true);
            assert.equal(event.propagationStopped, true);
        } else {
            assert.deepEqual(sent, []);
            assert.equal(event.defaultPrevented, false);
            assert.equal(event.propagationStopped, false);
        }
    });
}
