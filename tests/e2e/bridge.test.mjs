// The bridge as the editor page sees it: invoke over the scheme and over the message-handler
// fallback, the invoke key, the access policy and the injected objects.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch, page, removeTree, useDesktop } from "./lib/harness.mjs";

let host;
let screen;
let folder;

useDesktop((desktop) => ({ host, screen } = desktop));
before(() => {
    folder = mkdtempSync(join(tmpdir(), "velora-bridge-"));
});
after(() => {
    removeTree(folder);
});

// Runs `body` (an async function body using `invoke`) in the editor page and returns what it
// reports as "result".
async function inEditorPage(body, { head = "" } = {}) {
    host.clearReports();
    host.page("/velora.php", page(`<script>
        const warnings = [];
        const warn = console.warn;
        console.warn = (...args) => { warnings.push(args.join(" ")); warn(...args); };
        const invoke = window.__VELORA_INTERNALS__.invoke;
        const settle = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ error }));
        (async () => { ${body} })().then(
            (value) => report("result", { value, warnings }),
            (error) => report("result", { thrown: String(error), warnings }));
    </script>`, { head }));
    const app = launch({ display: screen.display });
    try {
        return { ...(await host.waitForReport("result")), stderr: app.stderr };
    } finally {
        await app.stop();
    }
}

test("the page-API object is there before the page's own scripts, and cannot be replaced", async () => {
    const { value } = await inEditorPage(`
        const before = window.__early;
        const attempts = {};
        for (const name of ["invoke", "runCallback", "transformCallback", "ipc", "postMessage"]) {
            try { window.__VELORA_INTERNALS__[name] = () => "replaced"; } catch (e) { attempts[name] = e.name; }
        }
        try { window.__VELORA__ = null; } catch (e) { attempts.api = e.name; }
        return {
            before,
            isVelora: window.isVelora,
            invokeIntact: window.__VELORA_INTERNALS__.invoke === invoke,
            apiKept: typeof window.__VELORA__ === "object" && window.__VELORA__ !== null,
            attempts,
            metadata: window.__VELORA_INTERNALS__.metadata,
            sep: window.__VELORA_INTERNALS__.plugins.path.sep,
        };
    `, { head: `<script>window.__early = typeof window.__VELORA__ + "/" + typeof window.__VELORA__.core.invoke;</script>` });
    assert.equal(value.before, "object/function");
    assert.equal(value.isVelora, true);
    assert.equal(value.invokeIntact, true);
    assert.equal(value.apiKept, true);
    assert.deepEqual(value.metadata, { currentWindow: { label: "main" }, currentWebview: { label: "main" } });
    assert.equal(value.sep, "/");
});

test("calls over the scheme: results, document commands, refusals and not-found texts", async () => {
    const documentPath = join(folder, "notes", "deep", "a.md");
    const { value, warnings } = await inEditorPage(`
        return {
            version: await settle(invoke("plugin:app|version")),
            shell: await settle(invoke("plugin:app|shell_version")),
            write: await settle(invoke("write_text_file", { path: ${JSON.stringify(documentPath)}, content: "# Titre\\n\\u00e9t\\u00e9 100%" })),
            read: await settle(invoke("read_text_file", { path: ${JSON.stringify(documentPath)} })),
            readFolder: await settle(invoke("read_text_file", { path: ${JSON.stringify(folder)} })),
            badArgs: await settle(invoke("read_text_file", { path: 5 })),
            title: await settle(invoke("plugin:window|title")),
            setTitle: await settle(invoke("plugin:window|set_title", { value: "x" })),
            unknownOwn: await settle(invoke("Read_Text_File", { path: "x" })),
            tray: await settle(invoke("plugin:tray|new", {})),
            devtools: await settle(invoke("plugin:webview|internal_toggle_devtools")),
            confirm: await settle(window.confirm("sure?")),
            join: await settle(invoke("plugin:path|join", { paths: ["a", "b/", "../c"] })),
        };
    `);
    assert.deepEqual(warnings, []);
    assert.deepEqual(value.version, { ok: "2.2.0" });
    assert.deepEqual(value.shell, { ok: "2.11.5" });
    assert.deepEqual(value.write, { ok: null });
    assert.equal(readFileSync(documentPath, "utf8"), "# Titre\nété 100%");
    assert.deepEqual(value.read, { ok: "# Titre\nété 100%" });
    assert.deepEqual(value.readFolder, { error: "Is a directory (os error 21)" });
    assert.deepEqual(value.badArgs, {
        error: "invalid args `path` for command `read_text_file`: invalid type: integer `5`, expected a string",
    });
    assert.deepEqual(value.title, { ok: "Velora — Lumarand" });
    assert.deepEqual(value.setTitle, { error: "Command plugin:window|set_title not allowed by ACL" });
    assert.deepEqual(value.unknownOwn, { error: "Command Read_Text_File not allowed by ACL" });
    assert.deepEqual(value.tray, { error: "plugin tray not found" });
    assert.deepEqual(value.devtools, { error: "Command internal_toggle_devtools not found" });
    assert.deepEqual(value.confirm, { error: "Command plugin:dialog|confirm not allowed by ACL" });
    assert.deepEqual(value.join, { ok: "a/c" });
});

test("when the scheme fails the page falls back to the message handler, large results included", async () => {
    const big = "x".repeat(20000);
    const documentPath = join(folder, "big.md");
    writeFileSync(documentPath, big);
    const { value, warnings } = await inEditorPage(`
        window.fetch = () => Promise.reject(new TypeError("blocked"));
        return {
            version: await settle(invoke("plugin:app|version")),
            big: await settle(invoke("read_text_file", { path: ${JSON.stringify(documentPath)} })),
            windows: await settle(invoke("plugin:window|get_all_windows")),
            refused: await settle(invoke("plugin:window|set_title", { value: "x" })),
        };
    `);
    assert.equal(warnings.length, 1);
    assert.deepEqual(value.version, { ok: "2.2.0" });
    assert.equal(value.big.ok, big);
    assert.deepEqual(value.windows, { ok: ["main"] });
    assert.deepEqual(value.refused, { error: "Command plugin:window|set_title not allowed by ACL" });
});

test("a request with a wrong invoke key gets no answer at all", async () => {
    const { value, stderr } = await inEditorPage(`
        const call = fetch("ipc://localhost/plugin%3Aapp%7Cversion", {
            method: "POST", body: "{}",
            headers: { "Content-Type": "application/json", "Velora-Callback": "1", "Velora-Error": "2",
                       "Velora-Invoke-Key": "not-the-key" },
        }).then(() => "answered", () => "failed");
        const timeout = new Promise((done) => setTimeout(() => done("pending"), 1500));
        const unparsable = await fetch("ipc://localhost/x", { method: "POST", body: "{",
            headers: { "Content-Type": "application/json" } }).then((r) => r.text());
        const get = await fetch("ipc://localhost/x").then(async (r) => [r.status, await r.text()]);
        return { wrongKey: await Promise.race([call, timeout]), unparsable, get };
    `);
    assert.equal(value.wrongKey, "pending");
    assert.equal(value.unparsable, "missing Velora-Invoke-Key header");
    assert.deepEqual(value.get, [405, "only POST and OPTIONS are allowed"]);
    assert.match(stderr, /wrong invoke key/);
});

test("pages on another host or a sub-domain are refused; a page whose CSP blocks the scheme falls back", async () => {
    const other = process.env.VELORA_OTHER_HOST;
    const editor = process.env.VELORA_EDITOR_HOST;
    const documentPath = join(folder, "elsewhere.md");
    writeFileSync(documentPath, "text");
    // Each page runs its calls, reports them under its own host, then goes on to the next page.
    const calls = (next) => `
        const settle = (p) => p.then((ok) => ({ ok }), (error) => ({ error }));
        const invoke = window.__VELORA_INTERNALS__.invoke;
        (async () => {
            const warnings = [];
            const warn = console.warn;
            console.warn = (...args) => { warnings.push(args.join(" ")); warn(...args); };
            await report(location.host, {
                version: await settle(invoke("plugin:app|version")),
                read: await settle(invoke("read_text_file", { path: ${JSON.stringify(documentPath)} })),
                warnings: warnings.length,
            });
            ${next ? `location.href = ${JSON.stringify(next)};` : ""}
        })();`;
    host.clearReports();
    host.page("/velora.php", page(`<script>location.href = "https://${other}/elsewhere";</script>`));
    host.page("/elsewhere", (req) => page(`<script>${calls(
        req.headers.host === other ? `https://www.${editor}/elsewhere` : `https://${editor}/csp`)}</script>`));
    host.handle("/csp", (req, res) => {
        res.writeHead(200, {
            "Content-Type": "text/html; charset=utf-8",
            "Content-Security-Policy": "connect-src 'self'",
        }).end(page(`<script>${calls(null)}</script>`));
    });
    const app = launch({ display: screen.display });
    try {
        const refused = (name) => ({ error: `Command ${name} not allowed by ACL` });
        assert.deepEqual(await host.waitForReport(other), {
            version: refused("plugin:app|version"), read: refused("read_text_file"), warnings: 0,
        });
        assert.deepEqual(await host.waitForReport(`www.${editor}`), {
            version: refused("plugin:app|version"), read: refused("read_text_file"), warnings: 0,
        });
        // The scheme is blocked by the page's policy: one warning, then the message handler.
        assert.deepEqual(await host.waitForReport(editor), {
            version: { ok: "2.2.0" }, read: { ok: "text" }, warnings: 1,
        });
    } finally {
        await app.stop();
    }
});
