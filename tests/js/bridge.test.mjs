// The bridge object as a page sees it: callbacks, read-only members, the
// secrecy of the invoke key, and the event dispatch and unregister functions.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createPage, defaultTokens, INVOKE_KEY, settle } from "./harness.mjs";

test("a callback registered with once runs once and is then gone", () => {
    const page = createPage();
    const bridge = page.window.__VELORA_INTERNALS__;
    const seen = [];
    const onceId = bridge.transformCallback((x) => seen.push(["once", x]), true);
    const keptId = bridge.transformCallback((x) => seen.push(["kept", x]));

    bridge.runCallback(onceId, 1);
    bridge.runCallback(onceId, 2);
    bridge.runCallback(keptId, 3);
    bridge.runCallback(keptId, 4);

    assert.deepEqual(seen, [["once", 1], ["kept", 3], ["kept", 4]]);
    assert.equal(bridge.callbacks.has(onceId), false);
    assert.equal(bridge.callbacks.has(keptId), true);
    assert.equal(page.console.warn.length, 1);
    assert.match(page.console.warn[0][0], new RegExp(`\\b${onceId}\\b.*reloaded`));
});

test("unregisterCallback removes a callback; running it afterwards only warns", () => {
    const page = createPage();
    const bridge = page.window.__VELORA_INTERNALS__;
    let calls = 0;
    const id = bridge.transformCallback(() => calls++);
    bridge.unregisterCallback(id);
    bridge.unregisterCallback(id); // absent: nothing happens
    bridge.runCallback(id, null);
    bridge.runCallback(12345, null);

    assert.equal(calls, 0);
    assert.equal(page.console.warn.length, 2);
    assert.match(page.console.warn[1][0], /12345/);
});

test("callback ids are unsigned 32-bit integers", () => {
    const bridge = createPage().window.__VELORA_INTERNALS__;
    for (let i = 0; i < 50; i++) {
        const id = bridge.transformCallback();
        assert.ok(Number.isInteger(id) && id >= 0 && id <= 0xffffffff, String(id));
    }
});

test("convertFileSrc builds scheme URLs, asset by default", () => {
    const bridge = createPage().window.__VELORA_INTERNALS__;
    assert.equal(bridge.convertFileSrc("/a b/c.md"), "asset://localhost/%2Fa%20b%2Fc.md");
    assert.equal(bridge.convertFileSrc("plugin:x|y", "ipc"), "ipc://localhost/plugin%3Ax%7Cy");
});

// Errors thrown inside the page come from the page's own TypeError.
const isTypeError = (error) => error.name === "TypeError";

test("page scripts cannot replace or delete the shell's members", () => {
    const page = createPage();
    const owners = {
        window: [
            "isVelora",
            "__VELORA_INTERNALS__",
            "__VELORA_EVENT_PLUGIN_INTERNALS__",
            "__internal_unstable_listeners_function_id__",
        ],
        "window.__VELORA_INTERNALS__": [
            "postMessage",
            "metadata",
            "__VELORA_PATTERN__",
            "ipc",
            "convertFileSrc",
            "transformCallback",
            "unregisterCallback",
            "runCallback",
            "callbacks",
            "invoke",
        ],
        "window.__VELORA_INTERNALS__.plugins": ["path"],
    };
    for (const [owner, names] of Object.entries(owners)) {
        for (const name of names) {
            const expression = `${owner}[${JSON.stringify(name)}]`;
            const before = page.run(expression);
            assert.throws(() => page.run(`"use strict"; ${expression} = function () {};`), isTypeError, expression);
            if (owner !== "window") {
                // (Node's vm global object does not throw on a failed delete; a page's window does.)
                assert.throws(() => page.run(`"use strict"; delete ${expression};`), isTypeError, expression);
            }
            page.run(`${expression} = 1; delete ${expression};`); // sloppy code: silently ignored
            assert.equal(page.run(expression), before, expression);
            const descriptor = page.run(`Object.getOwnPropertyDescriptor(${owner}, ${JSON.stringify(name)})`);
            assert.equal(descriptor.enumerable, false, expression);
        }
    }
});

test("the pattern record is frozen at every depth and ipc is frozen", () => {
    const bridge = createPage().window.__VELORA_INTERNALS__;
    assert.deepEqual({ ...bridge.__VELORA_PATTERN__ }, { pattern: "brownfield" });
    assert.ok(Object.isFrozen(bridge.__VELORA_PATTERN__));
    assert.ok(Object.isFrozen(bridge.ipc));

    const nested = createPage({
        tokens: { ...defaultTokens, pattern: { pattern: "brownfield", options: { key: [1] } } },
    }).window.__VELORA_INTERNALS__.__VELORA_PATTERN__;
    assert.ok(Object.isFrozen(nested.options) && Object.isFrozen(nested.options.key));
});

test("metadata and path separators come from the shell's values", () => {
    const page = createPage({ tokens: { ...defaultTokens, window_label: "w1", webview_label: "v\"1" } });
    const bridge = page.window.__VELORA_INTERNALS__;
    assert.equal(bridge.metadata.currentWindow.label, "w1");
    assert.equal(bridge.metadata.currentWebview.label, 'v"1');
    assert.deepEqual({ ...bridge.plugins.path }, { sep: "/", delimiter: ":" });
    assert.equal(page.window.isVelora, true);
});

test("the invoke key appears in no function text and no member the page can read", () => {
    const page = createPage();
    const leaks = page.run(`(function (key) {
        const found = [];
        const seen = new Set();
        function visit(value, where, depth) {
            if (value === null || (typeof value !== "object" && typeof value !== "function")) {
                if (String(value).includes(key)) found.push(where);
                return;
            }
            if (seen.has(value) || depth > 4) return;
            seen.add(value);
            if (typeof value === "function" && Function.prototype.toString.call(value).includes(key)) {
                found.push(where + " (source)");
            }
            let text;
            try { text = JSON.stringify(value); } catch (e) { text = ""; }
            if (text && text.includes(key)) found.push(where + " (JSON)");
            for (const name of Reflect.ownKeys(value)) {
                if (typeof name !== "string") continue;
                const descriptor = Object.getOwnPropertyDescriptor(value, name);
                if (descriptor && "value" in descriptor) visit(descriptor.value, where + "." + name, depth + 1);
            }
        }
        for (const name of ["__VELORA_INTERNALS__", "__VELORA_EVENT_PLUGIN_INTERNALS__", "__VELORA__",
                            "__internal_unstable_listeners_function_id__", "ipc", "alert", "confirm"]) {
            visit(window[name], "window." + name, 0);
        }
        return found;
    })(${JSON.stringify(INVOKE_KEY)})`);
    assert.deepEqual(Array.from(leaks), []);
});

test("the dispatch function calls the recorded listeners in the order of the ids", async () => {
    const page = createPage();
    const bridge = page.window.__VELORA_INTERNALS__;
    const dispatch = page.window.__internal_unstable_listeners_function_id__;
    const calls = [];
    const handlerA = bridge.transformCallback((e) => calls.push(["a", e.id, e.event, e.payload]));
    const handlerB = bridge.transformCallback((e) => calls.push(["b", e.id, e.event, e.payload]));

    // No store yet: nothing happens.
    dispatch({ event: "doc-saved", payload: 1 }, [1]);
    page.recordListener("doc-saved", 7, { kind: "Any" }, handlerA);
    page.recordListener("doc-saved", 3, { kind: "Window", label: "main" }, handlerB);

    dispatch({ event: "doc-saved", payload: { n: 2 } }, [7, 99, 3]);
    dispatch({ event: "other", payload: 3 }, [7]);
    dispatch({ event: "doc-saved", payload: 4 }, []);

    assert.deepEqual(calls, [
        ["a", 7, "doc-saved", { n: 2 }],
        ["b", 3, "doc-saved", { n: 2 }],
    ]);
    assert.equal(page.console.warn.length, 0);
});

test("unregisterListener drops the listener's callback and keeps its record", () => {
    const page = createPage();
    const bridge = page.window.__VELORA_INTERNALS__;
    const support = page.window.__VELORA_EVENT_PLUGIN_INTERNALS__;
    const handler = bridge.transformCallback(() => {});

    // Unknown event name: nothing to do, no error.
    support.unregisterListener("never-listened", 1);

    page.recordListener("ready", 5, { kind: "Any" }, handler);
    assert.throws(() => support.unregisterListener("ready", 6), /6/);
    assert.equal(bridge.callbacks.has(handler), true);

    support.unregisterListener("ready", 5);
    assert.equal(bridge.callbacks.has(handler), false);
    assert.ok(page.window.__internal_unstable_listeners_object_id__.ready[5]);

    // A delivery that was already on its way only warns.
    page.window.__internal_unstable_listeners_function_id__({ event: "ready", payload: null }, [5]);
    assert.equal(page.console.warn.length, 1);
});

test("alert does not wait; confirm returns the promise of the confirm command", async () => {
    const page = createPage();
    assert.equal(page.window.alert(42), undefined);
    const answer = page.window.confirm("Sure?");
    assert.equal(typeof answer.then, "function");
    await answer;
    await settle();
    assert.deepEqual(
        page.fetchCalls.map((c) => [c.url, c.init.body]),
        [
            ["ipc://localhost/plugin%3Adialog%7Cmessage", '{"message":"42"}'],
            ["ipc://localhost/plugin%3Adialog%7Cconfirm", '{"message":"Sure?"}'],
        ],
    );
});
