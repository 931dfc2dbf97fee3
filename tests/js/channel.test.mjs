// Channels put the shell's numbered messages back in order and unregister
// themselves once the end marker and every message before it have arrived.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createPage, sentCommands } from "./harness.mjs";

// Each case: the deliveries in arrival order, what the handler must see, and
// after which delivery (index into the list) the channel must be gone.
const cases = [
    ["in order", [["m", 0, "a"], ["m", 1, "b"], ["end", 2]], ["a", "b"], 2],
    ["1 before 0", [["m", 1, "b"], ["m", 0, "a"], ["end", 2]], ["a", "b"], 2],
    ["end marker first", [["end", 2], ["m", 1, "b"], ["m", 0, "a"]], ["a", "b"], 2],
    ["end before the last message", [["m", 0, "a"], ["end", 2], ["m", 1, "b"]], ["a", "b"], 2],
    ["empty channel", [["end", 0]], [], 0],
    ["three reversed", [["m", 2, "c"], ["m", 1, "b"], ["m", 0, "a"]], ["a", "b", "c"], null],
];

for (const [description, deliveries, expected, goneAfter] of cases) {
    test(`channel: ${description}`, () => {
        const page = createPage();
        const bridge = page.window.__VELORA_INTERNALS__;
        const seen = [];
        const channel = new page.window.__VELORA__.core.Channel((m) => seen.push(m));
        deliveries.forEach(([kind, index, message], i) => {
            assert.equal(bridge.callbacks.has(channel.id), true, `registered before delivery ${i}`);
            bridge.runCallback(channel.id, kind === "end" ? { end: true, index } : { message, index });
        });
        assert.deepEqual(seen, expected);
        assert.equal(bridge.callbacks.has(channel.id), goneAfter === null);
        assert.equal(page.console.warn.length, 0);
    });
}

test("onmessage replaces the handler; without one, messages are dropped quietly", () => {
    const page = createPage();
    const bridge = page.window.__VELORA_INTERNALS__;
    const channel = new page.window.__VELORA__.core.Channel();
    bridge.runCallback(channel.id, { message: "lost", index: 0 });
    const seen = [];
    channel.onmessage = (m) => seen.push(m);
    bridge.runCallback(channel.id, { message: "kept", index: 1 });
    assert.deepEqual(seen, ["kept"]);
});

test("a channel travels as its channel text, inside JSON and through the hook key", async () => {
    const page = createPage({ fetch: () => new Promise(() => {}) });
    const { Channel, SERIALIZE_TO_IPC_FN } = page.window.__VELORA__.core;
    const channel = new Channel();
    const text = `__CHANNEL__:${channel.id}`;
    assert.equal(SERIALIZE_TO_IPC_FN, "__VELORA_TO_IPC_KEY__");
    assert.equal(channel[SERIALIZE_TO_IPC_FN](), text);
    assert.equal(JSON.stringify({ onEvent: channel }), JSON.stringify({ onEvent: text }));

    page.window.__VELORA_INTERNALS__.invoke("plugin:x|y", { onEvent: channel });
    await new Promise((r) => setImmediate(r));
    assert.equal(page.fetchCalls[0].init.body, JSON.stringify({ onEvent: text }));
});

test("addPluginListener registers a channel and unregister removes it", async () => {
    const page = createPage({
        fetch: async (url, init) =>
            new Response("null", { headers: { "Content-Type": "application/json", "Velora-Response": "ok" } }),
    });
    const { addPluginListener } = page.window.__VELORA__.core;
    const listener = await addPluginListener("app", "back-button", () => {});
    await listener.unregister();
    const calls = sentCommands(page);
    assert.deepEqual(calls, [
        ["plugin:app|register_listener", { event: "back-button", handler: `__CHANNEL__:${listener.channelId}` }],
        ["plugin:app|remove_listener", { event: "back-button", channelId: listener.channelId }],
    ]);
});
