// Events between the shell and the page: the event commands, listener targets against the
// window's own events, the close request, focus, and files dragged onto the window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { EditorHost, X11_PROBE, launch, page, startDisplay, waitUntil, x } from "./lib/harness.mjs";

let host;
let screen;

before(async () => {
    host = await new EditorHost().start();
    screen = await startDisplay();
});
after(async () => {
    await screen?.stop();
    await host?.stop();
});

// Page helper: record(entry) reports each entry as "entry-<n>", numbered from 1 in arrival order.
const RECORDER = `
    const entries = [];
    const record = (entry) => { entries.push(entry); report("entry-" + entries.length, entry); };
    const api = window.__VELORA__;
`;

// The entries reported so far, once there are at least `count`.
async function entries(count) {
    await host.waitForReport(`entry-${count}`);
    const list = [];
    for (let n = 1; host.report(`entry-${n}`); n += 1) list.push(host.report(`entry-${n}`).value);
    return list;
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
