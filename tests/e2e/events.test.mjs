// Events between the shell and the page: the event commands, listener targets against the
// window's own events, the close request, focus, and files dragged onto the window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { X11_PROBE, launch, page, useDesktop, waitUntil, x } from "./lib/harness.mjs";

let host;
let screen;

useDesktop((desktop) => ({ host, screen } = desktop));

// Page helper: record(entry) reports each entry as "entry-<n>", numbered from 1 in arrival order.
const RECORDER = `
    const entries = [];
    const record = (entry) => { entries.push(entry); report("entry-" + entries.length, entry); };
    const api = window.__VELORA__;
`;

// The entries reported so far, up to the first that `wanted` accepts (by default the
// count-th), once every entry before it has arrived.
async function entries(wanted) {
    const accepts = typeof wanted === "number" ? (_, n) => n === wanted : wanted;
    return waitUntil(() => {
        const list = [];
        for (let n = 1; host.report(`entry-${n}`); n += 1) {
            list.push(host.report(`entry-${n}`).value);
            if (accepts(list[n - 1], n)) return list;
        }
        return null;
    }, { what: `entry ${typeof wanted === "number" ? wanted : wanted.toString()}` });
}

test("files dragged onto the window raise the drag events; plain text reaches the page as HTML", async () => {
    host.clearReports();
    host.page("/velora.php", page(`<script>${RECORDER}
        (async () => {
            const win = api.window.getCurrentWindow();
            for (const name of ["drag-enter", "drag-over", "drag-drop", "drag-leave"]) {
                await win.listen("velora://" + name, (e) => record({ event: e.event, payload: e.payload }));
            }
            document.addEventListener("dragover", (e) => e.preventDefault());
            document.addEventListener("drop", (e) => {
                e.preventDefault();
                record({ event: "html-drop", text: e.dataTransfer.getData("text/plain") });
            });
            report("ready");
        })().catch((e) => reportError("ready", e));
    </script>`, { head: `<style>html, body { margin: 0; height: 100%; }</style>` }));
    const app = launch({ display: screen.display });
    try {
        assert.equal(await host.waitForReport("ready"), null);
        const window = await app.mainWindow();
        const drag = (...args) => x(screen.display, X11_PROBE, ["drag", window, ...args]);

        // Two files, one with a space and one with non-ASCII letters, dropped.
        const files = "file:///tmp/drop%20box/notes.md\r\nfile:///tmp/%C3%A9t%C3%A9.txt\r\n";
        assert.equal(await drag("drop", "text/uri-list", files, "100,120", "140,160"), "accepted");
        await entries(3);
        // Text dragged and dropped: no shell events, the page's own drop handling gets it.
        assert.equal(await drag("drop", "text/plain;charset=utf-8,text/plain", "dragged words", "200,200", "220,210"), "accepted");
        await entries(4);
        // A file dragged over the window and out again.
        await drag("leave", "text/uri-list", "file:///tmp/one.md\r\n", "300,300", "310,305");
        const paths = ["/tmp/drop box/notes.md", "/tmp/été.txt"];
        assert.deepEqual(await entries(7), [
            { event: "velora://drag-enter", payload: { paths, position: { x: 100, y: 120 } } },
            { event: "velora://drag-over", payload: { position: { x: 140, y: 160 } } },
            { event: "velora://drag-drop", payload: { paths, position: { x: 140, y: 160 } } },
            { event: "html-drop", text: "dragged words" },
            { event: "velora://drag-enter", payload: { paths: ["/tmp/one.md"], position: { x: 300, y: 300 } } },
            { event: "velora://drag-over", payload: { position: { x: 310, y: 305 } } },
            { event: "velora://drag-leave", payload: null },
        ]);
    } finally {
        await app.stop();
    }
});

test("listen and emit round trip; AnyLabel and Window listeners against emit_to and the resize", async () => {
    host.clearReports();
    host.page("/velora.php", page(`<script>${RECORDER}
        (async () => {
            const win = api.window.getCurrentWindow();
            await api.event.listen("note", (e) => record({ who: "any", event: e.event, payload: e.payload }));
            await api.event.emit("note", { text: "hi", n: 2 });
            await api.event.emit("note");
            for (const name of ["ping", "velora://resize"]) {
                // A bare label listens on anything with that label.
                await api.event.listen(name, (e) => record({ who: "AnyLabel", event: e.event, payload: e.payload }), { target: "main" });
                await win.listen(name, (e) => record({ who: "Window", event: e.event, payload: e.payload }));
            }
            await api.event.emitTo({ kind: "Window", label: "main" }, "ping", 1);
            report("ready");
        })().catch((e) => reportError("ready", e));
    </script>`));
    const app = launch({ display: screen.display });
    try {
        assert.equal(await host.waitForReport("ready"), null);
        assert.deepEqual(await entries(4), [
            { who: "any", event: "note", payload: { text: "hi", n: 2 } },
            { who: "any", event: "note", payload: null },
            { who: "AnyLabel", event: "ping", payload: 1 },
            { who: "Window", event: "ping", payload: 1 },
        ]);
        const window = await app.mainWindow();
        await x(screen.display, "xdotool", ["windowsize", window, "1000", "700"]);
        const list = await entries((entry) => entry.event === "velora://resize" &&
            entry.payload.width === 1000 && entry.payload.height === 700);
        // One delivery serves both listeners, the AnyLabel one first: it got none of them.
        assert.ok(list.slice(4).every((entry) => entry.who === "Window" && entry.event === "velora://resize"),
            JSON.stringify(list));
    } finally {
        await app.stop();
    }
});

test("a close-request listener on the window keeps it open, also after a reload; one on Any does not", async () => {
    host.clearReports();
    host.page("/velora.php", page(`<script>
        const api = window.__VELORA__;
        (async () => {
            if (!sessionStorage.getItem("reloaded")) {
                await api.window.getCurrentWindow().onCloseRequested((e) => {
                    e.preventDefault();
                    sessionStorage.setItem("reloaded", "yes");
                    report("first-close").then(() => location.reload());
                });
                report("ready");
            } else {
                // The new page listens on Any only; the old page's record still counts.
                await api.event.listen("velora://close-requested", (e) => report("second-close", e.payload));
                report("reloaded");
            }
        })().catch((e) => reportError("ready", e));
    </script>`));
    const kept = launch({ display: screen.display });
    try {
        await host.waitForReport("ready");
        const window = await kept.mainWindow();
        await x(screen.display, X11_PROBE, ["close", window]);
        await host.waitForReport("first-close");
        await host.waitForReport("reloaded");
        await x(screen.display, X11_PROBE, ["close", window]);
        assert.equal(await host.waitForReport("second-close"), null);
        assert.equal(kept.child.exitCode, null);
        assert.deepEqual(await kept.windows(), [window]);
    } finally {
        await kept.stop();
    }

    host.clearReports();
    host.page("/velora.php", page(`<script>
        window.__VELORA__.event.listen("velora://close-requested", () => {}, { target: { kind: "Any" } })
            .then(() => report("ready"), (e) => reportError("ready", e));
    </script>`));
    const closed = launch({ display: screen.display });
    await host.waitForReport("ready");
    await x(screen.display, X11_PROBE, ["close", await closed.mainWindow()]);
    assert.deepEqual(await closed.exited, { code: 0, signal: null });
    await closed.stop();
});

test("focus moving to another window and back raises blur, then focus", async () => {
    host.clearReports();
    host.page("/velora.php", page(`<script>${RECORDER}
        api.window.getCurrentWindow().onFocusChanged((e) => record(e.payload ? "focus" : "blur"))
            .then(() => report("ready"), (e) => reportError("ready", e));
    </script>`));
    const app = launch({ display: screen.display });
    let other = null;
    try {
        await host.waitForReport("ready");
        const window = await app.mainWindow();
        await x(screen.display, "xdotool", ["windowactivate", "--sync", window]);
        other = spawn(X11_PROBE, ["focus-window"], { env: { ...process.env, DISPLAY: screen.display } });
        const blurred = await entries((entry) => entry === "blur");
        await x(screen.display, "xdotool", ["windowactivate", "--sync", window]);
        const list = await entries((entry, n) => n > blurred.length && entry === "focus");
        assert.deepEqual(list.slice(blurred.length - 1), ["blur", "focus"]);
    } finally {
        other?.kill();
        await app.stop();
    }
});

test("once the page has closed its web view, its close-request listener no longer keeps the window open", async () => {
    host.clearReports();
    host.page("/velora.php", page(`<script>
        window.__VELORA__.window.getCurrentWindow().onCloseRequested((e) => e.preventDefault())
            .then(() => { report("ready").then(() => window.close()); }, (e) => reportError("ready", e));
    </script>`));
    const app = launch({ display: screen.display });
    await host.waitForReport("ready");
    const window = await app.mainWindow();
    // Until the engine has closed the web view, a close request still finds the listener.
    await waitUntil(async () => {
        await x(screen.display, X11_PROBE, ["close", window]).catch(() => {});
        return app.child.exitCode !== null;
    }, { interval: 200, what: "the program to end" });
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    await app.stop();
});
