// The injected plug-in scripts in the real program: alert and confirm, and drag regions clicked
// with a real pointer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launch, sleep, useDesktop, waitUntil, x } from "./lib/harness.mjs";

let host;
let screen;

useDesktop((desktop) => ({ host, screen } = desktop));

// The page records every call that leaves through the "ipc" scheme and its answer; the bridge's
// sending function looks fetch up when it sends, so a page-level wrapper sees each call.
const RECORDER = `
    const pageFetch = window.fetch;
    window.fetch = (url, init) => {
        const prefix = "ipc://localhost/";
        if (!String(url).startsWith(prefix)) return pageFetch(url, init);
        const cmd = decodeURIComponent(String(url).slice(prefix.length));
        report("call:" + cmd + ":" + Math.random(), { cmd, body: init && init.body });
        return pageFetch(url, init).then(async (response) => {
            report("reply:" + cmd + ":" + Math.random(),
                { cmd, kind: response.headers.get("Velora-Response"), body: await response.clone().text() });
            return response;
        });
    };
`;

const calls = (cmd) => host.reports.filter((r) => r.name.startsWith("call:") && r.value.cmd === cmd);
const replies = (cmd) => host.reports.filter((r) => r.name.startsWith("reply:") && r.value.cmd === cmd);

test("alert sends a message call and returns at once; confirm returns a refused promise", async () => {
    host.clearReports();
    host.page("/velora.php", `<!doctype html><html><head><meta charset="utf-8">
        <script src="/harness.js"></script><script>${RECORDER}</script></head><body><script>
        const returned = window.alert("x");
        const afterAlert = "continued";
        const confirmed = window.confirm("sure?");
        report("sync", { returned: returned === undefined ? "undefined" : String(returned), afterAlert,
                         isPromise: confirmed instanceof Promise });
        confirmed.then((v) => report("confirm", { ok: v }), (e) => report("confirm", { error: e }));
    </script></body></html>`);
    const app = launch({ display: screen.display });
    try {
        assert.deepEqual(await host.waitForReport("sync"),
            { returned: "undefined", afterAlert: "continued", isPromise: true });
        assert.deepEqual(await host.waitForReport("confirm"),
            { error: "Command plugin:dialog|confirm not allowed by ACL" });
        await waitUntil(() => calls("plugin:dialog|message").length === 1, { what: "the message call" });
        assert.deepEqual(JSON.parse(calls("plugin:dialog|message")[0].value.body), { message: "x" });
    } finally {
        await app.stop();
    }
});

test("drag regions: a press asks to drag (refused), a double click toggles maximisation, a button keeps its clicks", async () => {
    host.clearReports();
    host.page("/velora.php", `<!doctype html><html><head><meta charset="utf-8">
        <script>window.startedAt = performance.now();
                 window.apiAtStart = typeof window.__VELORA__ === "object" &&
                     typeof window.__VELORA_INTERNALS__.invoke === "function";</script>
        <script src="/harness.js"></script><script>${RECORDER}</script>
        <style>body { margin: 0 } #bar { position: fixed; top: 0; left: 0; width: 100%; height: 80px; background: #ccd }
               #button { position: absolute; left: 600px; top: 20px; width: 120px; height: 40px }</style>
        </head><body><div id="bar" data-velora-drag-region="deep"><button id="button">Menu</button></div><script>
        let presses = 0;
        document.addEventListener("mousedown", (event) =>
            report("press:" + (++presses), { target: event.target.id, detail: event.detail }));
        report("ready", { startedAt, apiAtStart, timeOrigin: performance.timeOrigin });
    </script></body></html>`);
    const app = launch({ display: screen.display });
    const display = screen.display;
    const geometry = async (window) =>
        (await x(display, "xdotool", ["getwindowgeometry", window])).match(/Geometry: (\d+x\d+)/)[1];
    const presses = () => host.reports.filter((r) => r.name.startsWith("press:"));
    const clickAt = async (window, px, py, count) => {
        await x(display, "xdotool", ["mousemove", "--window", window, String(px), String(py)]);
        await x(display, "xdotool", ["click", "--repeat", String(count), "--delay", "80", "1"]);
        // Keeps the next click group from counting as a continuation of this one.
        await sleep(700);
    };
    try {
        const ready = await host.waitForReport("ready");
        assert.equal(ready.apiAtStart, true);
        console.log(`page-API object ready ${ready.startedAt} ms after navigation start`);
        const window = await app.mainWindow();
        assert.equal(await geometry(window), "1280x800");

        await clickAt(window, 300, 40, 1);
        await waitUntil(() => replies("plugin:window|start_dragging").length === 1, { what: "the drag call" });
        assert.deepEqual(replies("plugin:window|start_dragging")[0].value,
            { cmd: "plugin:window|start_dragging", kind: "error",
              body: '"Command plugin:window|start_dragging not allowed by ACL"' });

        await clickAt(window, 300, 40, 2);
        await waitUntil(async () => (await geometry(window)) !== "1280x800", { what: "the window to maximise" });
        assert.deepEqual(replies("plugin:window|internal_toggle_maximize").map((r) => r.value.body), ["null"]);

        await clickAt(window, 300, 40, 2);
        await waitUntil(async () => (await geometry(window)) === "1280x800", { what: "the window to restore" });

        await clickAt(window, 650, 40, 2);
        await waitUntil(() => presses().length === 2, { what: "the button's presses" });
        assert.deepEqual(presses().map((r) => r.value), [{ target: "button", detail: 1 }, { target: "button", detail: 2 }]);
        assert.equal(calls("plugin:window|internal_toggle_maximize").length, 2);
        assert.equal(await geometry(window), "1280x800");
        // Presses on the region itself never reached the page's own listener.
        assert.equal(calls("plugin:window|start_dragging").length, 3);
    } finally {
        await app.stop();
    }
});
