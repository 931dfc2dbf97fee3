// A page outside the shell: only the page-API bundle is loaded, and mocks
// stand in for the bridge object.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createPage } from "./harness.mjs";

test("mockIPC answers invoke calls when there is no bridge object", async () => {
    const page = createPage({ shell: false });
    const api = page.window.__VELORA__;
    assert.equal(page.window.__VELORA_INTERNALS__, undefined);
    assert.equal(api.core.isVelora(), false);

    const calls = [];
    api.mocks.mockIPC((cmd, args) => {
        calls.push([cmd, args]);
        return cmd === "plugin:app|name" ? "Velora" : null;
    });
    api.mocks.mockWindows("editor", "second");

    assert.equal(await api.app.getName(), "Velora");
    await api.window.getCurrentWindow().setTitle("x");
    assert.deepEqual(JSON.parse(JSON.stringify(calls)), [
        ["plugin:app|name", {}],
        ["plugin:window|set_title", { label: "editor", value: "x" }],
    ]);

    api.mocks.clearMocks();
    assert.equal(page.window.__VELORA_INTERNALS__, undefined);
    await assert.rejects(api.app.getName(), /not running in Velora/);
});

test("mocked events: listen, emit and unlisten without a shell", async () => {
    const page = createPage({ shell: false });
    const api = page.window.__VELORA__;
    api.mocks.mockIPC(() => null, { shouldMockEvents: true });
    const seen = [];
    const unlisten = await api.event.listen("saved", (e) => seen.push([e.event, e.payload]));
    await api.event.emit("saved", 1);
    await unlisten();
    await api.event.emit("saved", 2);
    assert.deepEqual(JSON.parse(JSON.stringify(seen)), [["saved", 1]]);
    api.mocks.clearMocks();
    assert.equal(page.window.__VELORA_EVENT_PLUGIN_INTERNALS__, undefined);
});

test("inside the shell, mocking fails loudly instead of half-working", () => {
    const page = createPage();
    assert.throws(() => page.window.__VELORA__.mocks.mockIPC(() => null), /read-only/);
});
