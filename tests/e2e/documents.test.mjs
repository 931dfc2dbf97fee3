// The document commands as the editor page uses them: reading and saving files, and the native
// file choosers, which answer while the window keeps working.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, statSync, writeFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, newWindowNamed, page, removeTree, typeInto, useDesktop, waitUntil } from "./lib/harness.mjs";

let host;
let screen;
let folder;

useDesktop((desktop) => {
    ({ host, screen } = desktop);
    host.handle("/gate/second", gateHandler("second"));
});
before(() => {
    folder = mkdtempSync(join(tmpdir(), "velora-documents-"));
});
after(() => {
    removeTree(folder);
});

// A page whose script `body` runs with `invoke`, `settle` and `gate(name)`, which waits until the
// test opens that gate.
function editorPage(body) {
    return page(`<script>
        const invoke = window.__VELORA_INTERNALS__.invoke;
        const settle = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ error }));
        const gate = (name) => fetch("/gate/" + name).then((r) => r.text());
        (async () => { ${body} })().catch((error) => report("thrown", String(error && error.stack || error)));
    </script>`);
}

const gates = new Map();
function openGate(name) {
    const waiting = gates.get(name);
    if (waiting) waiting.end("open");
    else gates.set(name, "open");
}

function gateHandler(name) {
    return (req, res) => {
        if (gates.get(name) === "open") return res.writeHead(200).end("open");
        gates.set(name, res.writeHead(200));
    };
}

test("read and write round trip: BOM kept, Latin-1 refused, missing content writes nothing, mode kept", async () => {
    const bomPath = join(folder, "bom", "doc.md");
    const latin1Path = join(folder, "latin1.md");
    writeFileSync(latin1Path, Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]));
    const untouched = join(folder, "never", "made.md");
    const privatePath = join(folder, "private.md");
    writeFileSync(privatePath, "old text that is longer than the new one\n");
    chmodSync(privatePath, 0o640);

    host.clearReports();
    host.page("/velora.php", editorPage(`
        const text = "\\ufeff# Titre\\r\\nété\\n";
        report("result", {
            write: await settle(invoke("write_text_file", { path: ${JSON.stringify(bomPath)}, content: text })),
            read: await settle(invoke("read_text_file", { path: ${JSON.stringify(bomPath)} })),
            text,
            latin1: await settle(invoke("read_text_file", { path: ${JSON.stringify(latin1Path)} })),
            noContent: await settle(invoke("write_text_file", { path: ${JSON.stringify(untouched)} })),
            private: await settle(invoke("write_text_file", { path: ${JSON.stringify(privatePath)}, content: "new" })),
        });
    `));
    const app = launch({ display: screen.display });
    try {
        const value = await host.waitForReport("result");
        assert.deepEqual(value.write, { ok: null });
        assert.deepEqual(readFileSync(bomPath), Buffer.from("\ufeff# Titre\r\nété\n", "utf8"));
        assert.deepEqual(readFileSync(bomPath).subarray(0, 3), Buffer.from([0xef, 0xbb, 0xbf]));
        assert.deepEqual(value.read, { ok: value.text });
        assert.equal(value.read.ok.charCodeAt(0), 0xfeff);
        assert.deepEqual(value.latin1, { error: "stream did not contain valid UTF-8" });
        assert.deepEqual(value.noContent, {
            error: "invalid args `content` for command `write_text_file`: command write_text_file missing required key content",
        });
        assert.ok(!existsSync(join(folder, "never")));
        assert.deepEqual(value.private, { ok: null });
        assert.equal(readFileSync(privatePath, "utf8"), "new");
        assert.equal(statSync(privatePath).mode & 0o777, 0o640);
    } finally {
        await app.stop();
    }
});

test("the file choosers answer the chosen path or null, each its own, without blocking the page", async () => {
    const documents = join(folder, "choosers");
    mkdirSync(documents);
    const first = join(documents, "first.md");
    const second = join(documents, "second.md");
    const third = join(documents, "third.md");
    for (const path of [first, second, third]) writeFileSync(path, "# doc\n");
    const cwd = mkdtempSync(join(folder, "cwd-"));
    const typedTarget = join(documents, "typed.md");

    host.clearReports();
    host.page("/velora.php", editorPage(`
        const opening = settle(invoke("pick_open_path", { ignored: true }));
        // The chooser is open now: the window still answers calls.
        report("while-open", await settle(invoke("plugin:app|version")));
        report("open", await opening);
        report("cancel", await settle(invoke("pick_open_path")));
        report("save", await settle(invoke("pick_save_path", { filename: "notes.md" })));
        report("save-typed", await settle(invoke("pick_save_path", { filename: "draft" })));
        const one = settle(invoke("pick_open_path"));
        await gate("second");
        const two = settle(invoke("pick_open_path"));
        one.then((answer) => report("one", answer));
        two.then((answer) => report("two", answer));
    `));
    const app = launch({ display: screen.display, cwd });
    const seen = [];
    const chooser = async (title) => {
        const id = await newWindowNamed(screen.display, title, seen);
        seen.push(id);
        return id;
    };
    const typePath = (window, path) => typeInto(screen.display, window,
        [{ key: "ctrl+l" }, { text: path }, { close: "Return" }]);
    try {
        const opened = await chooser("Open File");
        assert.deepEqual(await host.waitForReport("while-open"), { ok: "2.2.0" });
        assert.equal(host.report("open"), undefined);
        await typePath(opened, first);
        assert.deepEqual(await host.waitForReport("open"), { ok: first });

        await typeInto(screen.display, await chooser("Open File"), [{ close: "Escape" }]);
        assert.deepEqual(await host.waitForReport("cancel"), { ok: null });

        // The name field holds the suggested name, so accepting saves it in the current folder.
        await typeInto(screen.display, await chooser("Save File"), [{ close: "Return" }]);
        assert.deepEqual(await host.waitForReport("save"), { ok: join(cwd, "notes.md") });
        assert.ok(!existsSync(join(cwd, "notes.md")));

        await typeInto(screen.display, await chooser("Save File"),
            [{ key: "ctrl+a" }, { text: typedTarget }, { close: "Return" }]);
        assert.deepEqual(await host.waitForReport("save-typed"), { ok: typedTarget });

        const older = await chooser("Open File");
        openGate("second");
        const newer = await chooser("Open File");
        await typePath(newer, third);
        assert.deepEqual(await host.waitForReport("two"), { ok: third });
        assert.equal(host.report("one"), undefined);
        await typePath(older, second);
        assert.deepEqual(await host.waitForReport("one"), { ok: second });
        assert.equal(host.report("thrown"), undefined);
        await waitUntil(async () => (await app.windows()).length === 1, { what: "the choosers to close" });
    } finally {
        await app.stop();
    }
});
