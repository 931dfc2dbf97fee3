// End-to-end harness: a stand-in editor host over HTTPS, an X display with a window manager,
// and the real program as built for users. Run through tests/e2e/run.sh, which provides the
// private network, the hosts entry and the test certificate authority.
import https from "node:https";
import { before, after } from "node:test";
import { spawn, execFile } from "node:child_process";
import { readFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const repo = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");

export const EDITOR_HOST = process.env.VELORA_EDITOR_HOST ?? "lumarand.kestrafel.fr";
export const EDITOR_ORIGIN = `https://${EDITOR_HOST}`;
export const BUILD_DIR = process.env.VELORA_BUILD_DIR ?? join(repo, "build");
export const PROGRAM = join(BUILD_DIR, "lumarand-velora");
export const X11_PROBE = join(BUILD_DIR, "tests", "x11_probe");

// Removes a temporary folder. The engine's helper processes may still be writing caches into it
// for a moment after the program has exited, so removal retries, and never fails a test.
export function removeTree(path) {
    try {
        rmSync(path, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch (error) {
        console.warn(`could not remove ${path}: ${error.message}`);
    }
}

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function waitUntil(check, { timeout = 15000, interval = 50, what = "condition" } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await sleep(interval);
    }
}

// Script every test page loads first: report(name, value) posts a result to the host.
const PAGE_HELPER = `
// Kept aside so that pages may replace window.fetch in a scenario.
const reportFetch = window.fetch.bind(window);
window.report = (name, value) => reportFetch("/report", {
  method: "POST", headers: {"Content-Type": "application/json"},
  body: JSON.stringify({name, value: value === undefined ? null : value}),
});
window.reportError = (name, error) => report(name, {error: String(error && error.message || error)});
`;

export function page(body, { head = "" } = {}) {
    return `<!doctype html><html><head><meta charset="utf-8"><title>test page</title>` +
        `<script src="/harness.js"></script>${head}</head><body>${body}</body></html>`;
}

export class EditorHost {
    constructor() {
        this.pages = new Map();
        this.requests = [];
        this.reports = [];
        this.listeners = new Set();
        this.handlers = new Map();
    }

    // Serves HTML at a path (a string, or a function of the request returning one).
    page(path, html) {
        this.pages.set(path, html);
        return this;
    }

    // A custom handler (req, res, body) for a path.
    handle(path, handler) {
        this.handlers.set(path, handler);
        return this;
    }

    async start() {
        const certs = process.env.VELORA_TEST_CERT_DIR;
        if (!certs) throw new Error("run the end-to-end tests through tests/e2e/run.sh");
        this.server = https.createServer({
            key: readFileSync(join(certs, "server.key")),
            cert: readFileSync(join(certs, "server.crt")),
        }, (req, res) => this.#serve(req, res));
        await new Promise((done, failed) => {
            this.server.once("error", failed);
            this.server.listen(443, "127.0.0.1", done);
        });
        return this;
    }

    async stop() {
        this.server?.closeAllConnections?.();
        await new Promise((done) => (this.server ? this.server.close(done) : done()));
    }

    sawGet(path) {
        return this.requests.some((r) => r.method === "GET" && r.path === path);
    }

    report(name) {
        return this.reports.find((r) => r.name === name);
    }

    async waitForReport(name, options = {}) {
        const found = await waitUntil(() => this.report(name), { what: `report "${name}"`, ...options });
        return found.value;
    }

    clearReports() {
        this.reports.length = 0;
    }

    #serve(req, res) {
        const url = new URL(req.url, EDITOR_ORIGIN);
        const chunks = [];
        req.on("data", (chunk) => chunks.push(chunk));
        req.on("end", () => {
            const body = Buffer.concat(chunks);
            this.requests.push({ method: req.method, path: url.pathname, headers: req.headers });
            const handler = this.handlers.get(url.pathname);
            if (handler) return handler(req, res, body);
            if (url.pathname === "/report" && req.method === "POST") {
                this.reports.push(JSON.parse(body.toString("utf8")));
                res.writeHead(204).end();
                return;
            }
            if (url.pathname === "/harness.js") {
                res.writeHead(200, { "Content-Type": "text/javascript" }).end(PAGE_HELPER);
                return;
            }
            let html = this.pages.get(url.pathname);
            if (typeof html === "function") html = html(req, url);
            if (html === undefined) {
                res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
                return;
            }
            res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" })
                .end(html);
        });
    }
}

// The desktop a test file runs on: the stand-in editor host and an X display with a window
// manager, started before the file's tests and stopped after them. `started` receives
// {host, screen} once both are up.
export function useDesktop(started) {
    const desktop = {};
    before(async () => {
        desktop.host = await new EditorHost().start();
        desktop.screen = await startDisplay();
        started(desktop);
    });
    after(async () => {
        await desktop.screen?.stop();
        await desktop.host?.stop();
    });
}

// An X display (Xvfb) with a window manager, as on a desktop.
export async function startDisplay({ windowManager = true } = {}) {
    // Now and then the window manager never comes up on a fresh server (seen a few times under
    // heavy load, cause unknown); a new server and window manager then start cleanly.
    let lastError;
    for (let attempt = 0; attempt < 3; ++attempt) {
        try {
            return await startDisplayOnce(windowManager);
        } catch (error) {
            lastError = error;
        }
    }
    throw lastError;
}

async function startDisplayOnce(windowManager) {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
        stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let wm = null;
    let wmErrors = "";
    const stop = async () => {
        wm?.kill();
        xvfb.kill();
        await new Promise((done) => (xvfb.exitCode !== null || xvfb.signalCode !== null ? done() : xvfb.once("exit", done)));
    };
    try {
        const number = await new Promise((done, failed) => {
            let text = "";
            xvfb.stdio[3].on("data", (chunk) => {
                text += chunk;
                if (text.includes("\n")) done(text.trim());
            });
            xvfb.once("exit", () => failed(new Error("Xvfb did not start")));
        });
        const display = `:${number}`;
        if (windowManager) {
            wm = spawn("openbox", ["--sm-disable"], {
                env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "ignore", "pipe"],
            });
            wm.stderr.on("data", (chunk) => (wmErrors += chunk));
            await waitUntil(async () => {
                const { stdout } = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], {
                    env: { ...process.env, DISPLAY: display }, timeout: 2000,
                }).catch(() => ({ stdout: "" }));
                return stdout.includes("window id");
            }, { what: "window manager", timeout: 10000 });
        }
        return { display, stop };
    } catch (error) {
        await stop();
        throw new Error(`${error.message}${wmErrors ? ` (openbox: ${wmErrors.trim()})` : ""}`);
    }
}

export async function x(display, command, args) {
    // No X client may hang a test: a stuck one is killed and the step fails.
    const { stdout } = await run(command, args, { env: { ...process.env, DISPLAY: display }, timeout: 30000 });
    return stdout.trim();
}

// Launches the program (or a copy of it). Each launch gets its own data directories unless given.
export function launch({ display, env = {}, args = [], home, cwd, program = PROGRAM } = {}) {
    const ownHome = home ?? mkdtempSync(join(tmpdir(), "velora-home-"));
    const child = spawn(program, args, {
        cwd,
        env: {
            PATH: process.env.PATH,
            HOME: ownHome,
            XDG_DATA_HOME: join(ownHome, ".local", "share"),
            XDG_CONFIG_HOME: join(ownHome, ".config"),
            XDG_CACHE_HOME: join(ownHome, ".cache"),
            LANG: "C.UTF-8",
            NO_AT_BRIDGE: "1",
            ...(display ? { DISPLAY: display } : {}),
            ...env,
        },
        stdio: ["ignore", "pipe", "pipe"],
    });
    const app = {
        child,
        home: ownHome,
        stdout: "",
        stderr: "",
        exited: new Promise((done) => child.once("exit", (code, signal) => done({ code, signal }))),
        async windows() {
            const out = await x(display, "xdotool", ["search", "--onlyvisible", "--pid", String(child.pid)])
                .catch(() => "");
            return out ? out.split("\n") : [];
        },
        async mainWindow() {
            const found = await waitUntil(async () => (await app.windows())[0], { what: "the program's window" });
            return found;
        },
        async stop() {
            if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
            await app.exited;
            if (!home) removeTree(ownHome);
        },
    };
    child.stdout.on("data", (chunk) => (app.stdout += chunk));
    child.stderr.on("data", (chunk) => (app.stderr += chunk));
    return app;
}

// Ids of the visible windows whose title is exactly `title`.
export async function windowsNamed(display, title) {
    const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
    const out = await x(display, "xdotool", ["search", "--onlyvisible", "--name", pattern]).catch(() => "");
    return out ? out.split("\n") : [];
}

// Waits for a visible window titled `title` that is not among `known`, and returns its id.
export async function newWindowNamed(display, title, known = []) {
    return waitUntil(async () => (await windowsNamed(display, title)).find((id) => !known.includes(id)),
        { what: `a window titled "${title}"` });
}

// Gives a window the keyboard focus and types into it: each step is either { key } (xdotool key
// names, e.g. "ctrl+l") or { text }. A last step { close: key } presses that key until the window
// has gone: a GTK file chooser ignores Return while it still looks the typed location up.
export async function typeInto(display, window, steps) {
    await x(display, "xdotool", ["windowactivate", "--sync", window]);
    for (const step of steps) {
        if (step.key) await x(display, "xdotool", ["key", "--clearmodifiers", step.key]);
        else if (step.text) await x(display, "xdotool", ["type", "--delay", "15", step.text]);
        else if (step.close) {
            await waitUntil(async () => {
                const open = (await x(display, "xdotool", ["search", "--onlyvisible", "--name", "."])
                    .catch(() => "")).split("\n").includes(window);
                if (open) await x(display, "xdotool", ["key", "--clearmodifiers", step.close]).catch(() => {});
                return !open;
            }, { interval: 300, what: "the window to close" });
        }
    }
}
