// Sending calls: the request made for each kind of payload, the headers, how
// replies settle the promise, and the fall-back to the message handler.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createPage, INVOKE_KEY, jsonReply, settle } from "./harness.mjs";

const bodies = [
    // [description, page expression, content type, JSON body or {raw: type handed to fetch}]
    ["left out", `invoke("c")`, "application/json", "{}"],
    ["null", `invoke("c", null)`, "application/json", "null"],
    ["plain object", `invoke("c", { a: [1, "x"], b: null })`, "application/json", '{"a":[1,"x"],"b":null}'],
    ["Map", `invoke("c", { m: new Map([["k", 1], ["j", [2]]]) })`, "application/json", '{"m":{"k":1,"j":[2]}}'],
    ["nested Uint8Array", `invoke("c", { bytes: new Uint8Array([1, 2, 255]) })`, "application/json", '{"bytes":[1,2,255]}'],
    ["nested ArrayBuffer", `invoke("c", { buf: new Uint8Array([7, 8]).buffer })`, "application/json", '{"buf":[7,8]}'],
    [
        "object with the hook key",
        `invoke("c", { at: { x: 1, __VELORA_TO_IPC_KEY__() { return { Logical: { x: 1 } }; } } })`,
        "application/json",
        '{"at":{"Logical":{"x":1}}}',
    ],
    ["Uint8Array as the payload", `invoke("c", new Uint8Array([1, 2]))`, "application/octet-stream", { raw: "Uint8Array" }],
    ["ArrayBuffer as the payload", `invoke("c", new ArrayBuffer(3))`, "application/octet-stream", { raw: "ArrayBuffer" }],
    ["DataView as the payload", `invoke("c", new DataView(new ArrayBuffer(2)))`, "application/octet-stream", { raw: "DataView" }],
    ["array as the payload", `invoke("c", [1, 2])`, "application/octet-stream", { raw: "Array" }],
];

for (const [description, expression, contentType, json] of bodies) {
    test(`payload ${description}: ${contentType} body`, async () => {
        const page = createPage();
        page.run(`var invoke = window.__VELORA_INTERNALS__.invoke; ${expression}`);
        await settle();
        assert.equal(page.fetchCalls.length, 1);
        const { init } = page.fetchCalls[0];
        assert.equal(init.headers.get("Content-Type"), contentType);
        if (typeof json === "object") {
            // Buffers and arrays are handed to fetch as they are.
            assert.equal(init.body.constructor.name, json.raw);
        } else {
            assert.equal(init.body, json);
        }
    });
}

test("the request goes to ipc://localhost/<command> with the bridge headers, overriding the page's", async () => {
    const page = createPage({ fetch: () => new Promise(() => {}) });
    page.run(`window.__VELORA_INTERNALS__.invoke("plugin:window|title", {}, {
        headers: { "X-Extra": "kept", "content-type": "text/html", "Velora-Callback": "1",
                   "velora-error": "2", "Velora-Invoke-Key": "forged" } })`);
    await settle();
    const { url, init } = page.fetchCalls[0];
    assert.equal(url, "ipc://localhost/plugin%3Awindow%7Ctitle");
    assert.equal(init.method, "POST");
    const headers = Object.fromEntries(init.headers);
    const [callback, error] = [...page.window.__VELORA_INTERNALS__.callbacks.keys()];
    assert.deepEqual(headers, {
        "x-extra": "kept",
        "content-type": "application/json",
        "velora-callback": String(callback),
        "velora-error": String(error),
        "velora-invoke-key": INVOKE_KEY,
    });
});

const replies = [
    // [description, response, outcome, value]
    ["ok JSON", () => jsonReply({ width: 3 }), "resolved", { width: 3 }],
    ["error JSON", () => jsonReply("Command x not found", "error"), "rejected", "Command x not found"],
    [
        "text without reply kind (a malformed request)",
        () => new Response("unknown content type", { headers: { "Content-Type": "text/plain" } }),
        "rejected",
        "unknown content type",
    ],
    [
        "ok bytes",
        () => new Response(new Uint8Array([9, 8]), {
            headers: { "Content-Type": "application/octet-stream", "Velora-Response": "ok" },
        }),
        "resolved",
        [9, 8],
    ],
    [
        "content type with a list",
        () => new Response("[1]", {
            headers: { "Content-Type": "application/json,text/plain", "Velora-Response": "ok" },
        }),
        "resolved",
        [1],
    ],
];

for (const [description, response, outcome, value] of replies) {
    test(`reply ${description} settles the call`, async () => {
        const page = createPage({ fetch: async () => response() });
        const bridge = page.window.__VELORA_INTERNALS__;
        const settled = await bridge.invoke("c").then(
            (v) => ["resolved", v],
            (e) => ["rejected", e],
        );
        assert.equal(settled[0], outcome);
        const got = settled[1] && settled[1].byteLength !== undefined ? [...new Uint8Array(settled[1])] : settled[1];
        assert.deepEqual(got, value);
        // Both callbacks of the call are gone, whichever answered.
        assert.equal(bridge.callbacks.size, 0);
    });
}

test("a failed scheme request is resent through window.ipc, and later calls go there directly", async () => {
    const page = createPage({ fetch: async () => { throw new TypeError("blocked"); } });
    const bridge = page.window.__VELORA_INTERNALS__;
    page.run(`window.__VELORA_INTERNALS__.invoke("read_text_file",
        { path: "/a.md", data: new Uint8Array([1, 2]) }, { headers: { "X-A": "b" } })`);
    await settle();

    assert.equal(page.fetchCalls.length, 1);
    assert.equal(page.console.warn.length, 1);
    assert.equal(page.posted.length, 1);
    const [callback, error] = [...bridge.callbacks.keys()];
    assert.equal(typeof page.posted[0], "string");
    assert.deepEqual(JSON.parse(page.posted[0]), {
        cmd: "read_text_file",
        callback,
        error,
        options: { headers: { "X-A": "b" }, customProtocolIpcBlocked: true },
        payload: { path: "/a.md", data: [1, 2] },
        __VELORA_INVOKE_KEY__: INVOKE_KEY,
    });

    // The shell answers a fallback call with a script that runs the callback.
    bridge.runCallback(callback, "# A");

    page.run(`window.__VELORA_INTERNALS__.invoke("plugin:app|name", new Uint8Array([5]))`);
    await settle();
    assert.equal(page.fetchCalls.length, 1, "no second scheme attempt");
    assert.equal(page.posted.length, 2);
    const second = JSON.parse(page.posted[1]);
    assert.equal(second.cmd, "plugin:app|name");
    assert.deepEqual(second.payload, [5]);
    assert.deepEqual(second.options, { customProtocolIpcBlocked: true });
    assert.equal(page.console.warn.length, 1, "the warning is written once");
});

test("a body that cannot be read also falls back", async () => {
    const page = createPage({
        fetch: async () => new Response("not json", {
            headers: { "Content-Type": "application/json", "Velora-Response": "ok" },
        }),
    });
    page.window.__VELORA_INTERNALS__.invoke("c", { a: 1 });
    await settle();
    assert.equal(page.posted.length, 1);
    assert.deepEqual(JSON.parse(page.posted[0]).payload, { a: 1 });
});

test("invoke waits for ipc when it is not there yet and then sends in call order", async () => {
    // A page whose bridge object has no ipc member when core.js runs:
    // the calls are queued and polled for.
    const { readScript } = await import("./harness.mjs");
    const vm = await import("node:vm");
    const sent = [];
    const sandbox = {
        crypto: { getRandomValues: (a) => { a[0] = Math.floor(Math.random() * 2 ** 32); return a; } },
        setTimeout,
        console,
    };
    sandbox.window = sandbox;
    vm.createContext(sandbox);
    // A bridge whose ipc member can be added late, as a stand-in for a page
    // where the core script runs before the sending path is ready.
    let ipc;
    sandbox.__VELORA_INTERNALS__ = {
        get ipc() { return ipc; },
        set ipc(value) { ipc = value; },
        plugins: {},
    };
    const core = readScript("core.js").replace(
        /define\(\s*bridge,\s*"ipc",[\s\S]*?\}\),\s*\);/,
        "",
    );
    vm.runInContext(core, sandbox);
    const bridge = sandbox.__VELORA_INTERNALS__;
    bridge.invoke("first");
    bridge.invoke("second", { n: 2 });
    await new Promise((r) => setTimeout(r, 60));
    assert.deepEqual(sent, []);
    ipc = (message) => sent.push([message.cmd, message.payload]);
    await new Promise((r) => setTimeout(r, 120));
    assert.deepEqual(JSON.parse(JSON.stringify(sent)), [["first", {}], ["second", { n: 2 }]]);
});
