// The main window, start-up and exit, the data directory, and what the page may do on its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, mkdtempSync, writeFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { X11_PROBE, launch, page, removeTree, sleep, useDesktop, waitUntil, x } from "./lib/harness.mjs";

let host;
let screen;

useDesktop((desktop) => ({ host, screen } = desktop));

test("the window opens with its title, size, minimum size and icon, on the editor page", async () => {
    host.page("/velora.php", page(`<script>report("loaded", {w: innerWidth, h: innerHeight})</script>`));
    const app = launch({ display: screen.display });
    try {
        const size = await host.waitForReport("loaded");
        assert.deepEqual(size, { w: 1280, h: 800 });
        assert.ok(host.sawGet("/velora.php"));

        const window = await app.mainWindow();
        assert.equal(await x(screen.display, "xdotool", ["getwindowname", window]), "Velora — Lumarand");
        const geometry = await x(screen.display, "xdotool", ["getwindowgeometry", window]);
        assert.match(geometry, /Geometry: 1280x800/);

        assert.equal(await x(screen.display, X11_PROBE, ["min-size", window]), "900 600");
        // The window manager holds the window at its minimum when asked for less.
        await x(screen.display, "xdotool", ["windowsize", "--sync", window, "500", "400"]).catch(() => {});
        await waitUntil(async () =>
            /Geometry: 900x600/.test(await x(screen.display, "xdotool", ["getwindowgeometry", window])),
            { what: "the window at its minimum size", timeout: 5000 });

        const icon = await x(screen.display, "xprop", ["-id", window, "_NET_WM_ICON"]);
        assert.match(icon, /Icon \(32 x 32\)/);
    } finally {
        await app.stop();
    }
});

test("without a display the program stops with the GTK message and status 101", async () => {
    const app = launch({ env: { DISPLAY: "", WAYLAND_DISPLAY: "" } });
    const { code } = await app.exited;
    assert.equal(code, 101);
    assert.match(app.stderr, /^Failed to initialize gtk backend!/m);
    await app.stop();
});

test("two launches run as two processes, each with its window; unknown arguments are ignored", async () => {
    host.page("/velora.php", page(`<script>report("up-" + Math.random())</script>`));
    const first = launch({ display: screen.display, args: ["--no-such-option", "document.md"] });
    const second = launch({ display: screen.display });
    try {
        await first.mainWindow();
        await second.mainWindow();
        assert.notEqual(first.child.pid, second.child.pid);
        await sleep(300);
        assert.equal(first.child.exitCode, null);
        assert.equal(second.child.exitCode, null);
    } finally {
        await first.stop();
        await second.stop();
    }
});

test("closing the window as a window manager does ends the program with status 0", async () => {
    host.page("/velora.php", page(`<script>report("ready")</script>`));
    host.clearReports();
    const app = launch({ display: screen.display });
    await host.waitForReport("ready");
    const window = await app.mainWindow();
    await x(screen.display, X11_PROBE, ["close", window]);
    const { code, signal } = await app.exited;
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    await app.stop();
});

test("cookies persist in the data directory and are there at the next start", async () => {
    const home = mkdtempSync(join(tmpdir(), "velora-cookie-home-"));
    try {
        host.page("/velora.php", page(`<script>
            const before = document.cookie;
            document.cookie = "session=kept; max-age=86400; path=/; secure";
            report("cookie", before);
        </script>`));
        host.clearReports();
        const first = launch({ display: screen.display, home });
        assert.equal(await host.waitForReport("cookie"), "");
        const dataDir = join(home, ".local", "share", "fr.kestrafel.lumarand.velora");
        await waitUntil(() => existsSync(join(dataDir, "cookies")) &&
            readFileSync(join(dataDir, "cookies"), "utf8").includes("session"), { what: "the cookies file" });
        await x(screen.display, X11_PROBE, ["close", await first.mainWindow()]);
        assert.equal((await first.exited).code, 0);

        host.clearReports();
        const second = launch({ display: screen.display, home });
        assert.equal(await host.waitForReport("cookie"), "session=kept");
        await second.stop();
    } finally {
        removeTree(home);
    }
});

test("a data directory that cannot be created ends start-up with status 101", async () => {
    const home = mkdtempSync(join(tmpdir(), "velora-blocked-home-"));
    try {
        // A file where the data directory's parent should be.
        writeFileSync(join(home, "blocked"), "");
        const app = launch({ display: screen.display, home, env: { XDG_DATA_HOME: join(home, "blocked") } });
        const { code } = await app.exited;
        assert.equal(code, 101);
        assert.match(app.stderr, /^Failed to setup app: Not a directory \(os error 20\)$/m);
    } finally {
        removeTree(home);
    }
});

test("window.open opens nothing, and the page can navigate to another path of the host", async () => {
    host.page("/velora.php", page(`<script>
        const opened = window.open("/popup", "_blank");
        report("open", opened === null);
        setTimeout(() => { location.href = "/second"; }, 500);
    </script>`));
    host.page("/popup", page(`<script>report("popup")</script>`));
    host.page("/second", page(`<script>report("second", location.pathname)</script>`));
    host.clearReports();
    const app = launch({ display: screen.display });
    try {
        assert.equal(await host.waitForReport("open"), true);
        assert.equal(await host.waitForReport("second"), "/second");
        assert.equal(host.report("popup"), undefined);
        assert.ok(!host.sawGet("/popup"));
        assert.equal((await app.windows()).length, 1);
    } finally {
        await app.stop();
    }
});

test("the mouse back button reaches the page as a DOM event and goes back unless cancelled", async () => {
    // The first page counts its showings (a return may come from the page cache).
    host.page("/velora.php", page(`<script>
        addEventListener("pageshow", () => {
            const shown = Number(sessionStorage.getItem("shown") || 0) + 1;
            sessionStorage.setItem("shown", String(shown));
            report("first-shown-" + shown);
            if (shown === 1) setTimeout(() => { location.href = "/second"; }, 200);
        });
    </script>`));
    host.page("/second", page(`<div style="position:fixed;inset:0"></div><script>
        const seen = [];
        let cancelNext = true;
        for (const type of ["mousedown", "mouseup"]) {
            document.addEventListener(type, (e) => {
                seen.push([e.type, e.button, e.detail, e.bubbles, e.composed]);
                if (type !== "mouseup") return;
                if (cancelNext) e.preventDefault();
                // A beacon survives the navigation that may follow this event.
                navigator.sendBeacon("/report", JSON.stringify({
                    name: "mouseup-" + (cancelNext ? "cancelled" : "allowed"), value: seen.splice(0) }));
                cancelNext = false;
            });
        }
        report("second-ready");
    </script>`));
    host.clearReports();
    const app = launch({ display: screen.display });
    try {
        await host.waitForReport("second-ready");
        const window = await app.mainWindow();
        // Real (XTEST) pointer events over the page, as a mouse sends them.
        await x(screen.display, "xdotool", ["mousemove", "--window", window, "200", "200"]);
        await x(screen.display, "xdotool", ["click", "8"]);
        assert.deepEqual(await host.waitForReport("mouseup-cancelled"),
            [["mousedown", 3, 1, true, true], ["mouseup", 3, 1, true, true]]);
        await x(screen.display, "xdotool", ["click", "8"]);
        assert.equal((await host.waitForReport("mouseup-allowed")).length, 2);
        await host.waitForReport("first-shown-2");
    } finally {
        await app.stop();
    }
});
