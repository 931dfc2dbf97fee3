// The page's menus and dialogs on a real display: the default menu bar above the page, item
// actions delivered on page channels (inline and fetched), message dialogs, alert, and the open
// chooser.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { X11_PROBE, launch, page, removeTree, sleep, useDesktop, waitUntil, x } from "./lib/harness.mjs";

let host;
let screen;
let folder;

useDesktop((desktop) => ({ host, screen } = desktop));
before(() => {
    folder = mkdtempSync(join(tmpdir(), "velora-dialogs-"));
});
after(() => {
    removeTree(folder);
});

const key = (...keys) => x(screen.display, "xdotool", ["key", "--delay", "150", ...keys]);

// The visible window whose title is exactly `name`.
async function windowNamed(name) {
    return waitUntil(async () => {
        const found = await x(screen.display, "xdotool", ["search", "--onlyvisible", "--name", `^${name}$`])
            .catch(() => "");
        return found.split("\n").filter(Boolean)[0];
    }, { what: `the window "${name}"` });
}

async function gone(window) {
    await waitUntil(async () => {
        const visible = await x(screen.display, "xdotool", ["search", "--onlyvisible", "--name", "."])
            .catch(() => "");
        return !visible.split("\n").includes(window);
    }, { what: "the dialog to close" });
}

test("menus and dialogs of the editor page", async () => {
    const picked = join(folder, "picked.md");
    writeFileSync(picked, "# picked\n");
    let step = "";
    host.handle("/step", (req, res) => res.writeHead(200, { "Content-Type": "application/json" })
        .end(JSON.stringify(step)));
    host.page("/velora.php", page(`<script>
        const invoke = window.__VELORA_INTERNALS__.invoke;
        const { Channel } = window.__VELORA__.core;
        const settle = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ error }));
        // Waits until the test says the page may go on.
        const stepReached = async (name) => {
            for (;;) {
                if ((await (await fetch("/step")).json()) === name) return;
                await new Promise((done) => setTimeout(done, 100));
            }
        };
        (async () => {
            const before = innerHeight;
            const resized = new Promise((done) => addEventListener("resize", done, { once: true }));
            const [rid, id] = await invoke("plugin:menu|create_default");
            const previous = await invoke("plugin:menu|set_as_window_menu", { rid, kind: "Menu" });
            await resized;
            const describe = async (menuRid, kind) => {
                const entries = await invoke("plugin:menu|items", { rid: menuRid, kind });
                return Promise.all(entries.map(async ([r, , k]) =>
                    k + ":" + await invoke("plugin:menu|text", { rid: r, kind: k })));
            };
            const top = await invoke("plugin:menu|items", { rid, kind: "Menu" });
            report("menu", {
                before, after: innerHeight, previous, id: typeof id,
                top: await describe(rid, "Menu"),
                edit: await describe(top[0][0], "Submenu"),
                window: await describe(top[1][0], "Submenu"),
                help: await describe(top[2][0], "Submenu"),
            });

            // Item actions: one channel of its own, and one shared by two items whose ids make
            // 8192 bytes of JSON (fetched) and 8191 bytes (evaluated inline).
            const hello = new Channel((itemId) => report("hello", itemId));
            const lengths = [];
            const big = new Channel((itemId) => {
                lengths.push(itemId.length);
                if (lengths.length === 2) report("big", lengths);
            });
            await invoke("plugin:menu|append", { rid, kind: "Menu", items: [{ text: "&Actions", items: [
                { id: "hello", text: "&Hello", accelerator: "CmdOrCtrl+Shift+H", handler: hello },
                { id: "a".repeat(8190), text: "Big &A", handler: big },
                { id: "b".repeat(8189), text: "Big &B", handler: big },
            ] }] });
            const [helloRid, , helloKind] = await invoke("plugin:menu|get", { rid, kind: "Menu", id: "hello" });
            report("actions", {
                helloKind,
                badAccelerator: await settle(invoke("plugin:menu|set_accelerator",
                    { rid: helloRid, kind: "MenuItem", accelerator: "Ctrl+Bogus" })),
                wrongKind: await settle(invoke("plugin:menu|set_checked",
                    { rid: helloRid, kind: "MenuItem", checked: true })),
            });

            await stepReached("dialogs");
            report("message", await invoke("plugin:dialog|message",
                { message: "100% sure", title: "Percent check", kind: "warning", buttons: "YesNo" }));
            report("dismissed", await invoke("plugin:dialog|message",
                { message: "close me", title: "Dismiss check", buttons: { OkCancelCustom: ["Go", "Stay"] } }));
            window.alert("x");
            report("alerted");
            await stepReached("open");
            report("open", await invoke("plugin:dialog|open", { options: { multiple: true, title: "Pick one" } }));
        })().catch((error) => report("failed", String(error)));
    </script>`));

    host.clearReports();
    const app = launch({ display: screen.display });
    try {
        const menu = await host.waitForReport("menu");
        // The menu bar takes its height from the page area.
        console.log(`innerHeight before ${menu.before}, after ${menu.after}`);
        assert.equal(menu.before, 800);
        assert.ok(menu.after < menu.before && menu.after > 700, `innerHeight ${menu.after}`);
        assert.equal(menu.previous, null);
        assert.equal(menu.id, "string");
        assert.deepEqual(menu.top, ["Submenu:Edit", "Submenu:Window", "Submenu:Help"]);
        assert.deepEqual(menu.edit, ["Predefined:&Undo", "Predefined:&Redo", "Predefined:",
            "Predefined:Cu&t", "Predefined:&Copy", "Predefined:&Paste", "Predefined:Select &All"]);
        assert.deepEqual(menu.window, ["Predefined:&Minimize", "Predefined:Ma&ximize",
            "Predefined:C&lose Window"]);
        assert.deepEqual(menu.help, ["Predefined:&About Velora"]);

        const actions = await host.waitForReport("actions");
        assert.equal(actions.helloKind, "MenuItem");
        assert.deepEqual(actions.badAccelerator,
            { error: "menu error: unknown key `Bogus` in accelerator `Ctrl+Bogus`" });
        assert.deepEqual(actions.wrongKind, { error: "unexpected menu item kind" });

        // Keyboard, as a user without a mouse: F10 opens the menu bar on Edit, Left wraps
        // round to Actions, Down walks its items.
        const window = await app.mainWindow();
        await x(screen.display, "xdotool", ["windowactivate", "--sync", window]);
        await key("F10", "Left", "Down", "Return");
        assert.equal(await host.waitForReport("hello"), "hello");
        // The accelerator works as well, from the page.
        host.reports.splice(host.reports.findIndex((r) => r.name === "hello"), 1);
        await key("ctrl+shift+h");
        assert.equal(await host.waitForReport("hello"), "hello");
        // The fetched message is sent first; the inline one may reach the page before it, and
        // the channel hands them over in order.
        await key("F10", "Left", "Down", "Down", "Return");
        await key("F10", "Left", "Down", "Down", "Down", "Return");
        assert.deepEqual(await host.waitForReport("big"), [8190, 8189]);

        // A message dialog shows its text literally; Tab moves the focus onto the selectable
        // labels, which puts their text in the PRIMARY selection.
        step = "dialogs";
        const percent = await windowNamed("Percent check");
        let primary = "";
        for (let i = 0; i < 4 && primary !== "100% sure"; i++) {
            await key("Tab");
            await sleep(100);
            primary = await x(screen.display, X11_PROBE, ["primary", "0"]);
        }
        assert.equal(primary, "100% sure");
        await key("alt+y");
        assert.equal(await host.waitForReport("message"), "Yes");
        await gone(percent);

        // Closing without a button answers with the backing-out button: here the custom Cancel.
        const dismiss = await windowNamed("Dismiss check");
        await x(screen.display, X11_PROBE, ["close", dismiss]);
        assert.equal(await host.waitForReport("dismissed"), "Stay");

        // window.alert shows a message dialog titled with the product name.
        await host.waitForReport("alerted");
        const alert = await windowNamed("Velora");
        await key("Return");
        await gone(alert);

        // The open chooser with `multiple` answers an array even for one file.
        step = "open";
        const chooser = await windowNamed("Pick one");
        await x(screen.display, "xdotool", ["windowactivate", "--sync", chooser]);
        await key("ctrl+l");
        await x(screen.display, "xdotool", ["type", "--delay", "20", picked]);
        // The location entry may swallow the first Return to close its completion list.
        for (let i = 0; i < 3 && !host.report("open"); i++) {
            await key("Return");
            await host.waitForReport("open", { timeout: 3000 }).catch(() => {});
        }
        assert.deepEqual(await host.waitForReport("open"), [picked]);
        assert.equal(host.report("failed"), undefined);
    } finally {
        await app.stop();
    }
});
