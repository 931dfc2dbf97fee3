// More of the page's menus on a real display: a context menu popped up by the page, the
// predefined Edit items acting on the focused text field, and the application menu handover.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launch, page, useDesktop, waitUntil, x } from "./lib/harness.mjs";

let host;
let screen;

useDesktop((desktop) => ({ host, screen } = desktop));

const key = (...keys) => x(screen.display, "xdotool", ["key", "--delay", "150", ...keys]);
const visibleWindows = async () =>
    (await x(screen.display, "xdotool", ["search", "--onlyvisible", "--class", ""]).catch(() => ""))
        .split("\n").filter(Boolean);
// A window's top-left corner on the screen.
const position = async (id) => {
    const out = await x(screen.display, "xwininfo", ["-id", id]);
    return ["X", "Y"].map((axis) =>
        Number(out.match(new RegExp(`Absolute upper-left ${axis}:\\s+(-?\\d+)`))[1]));
};
const down = (count) => Array(count).fill("Down");

test("context menu, edit actions and the application menu", async () => {
    let step = "";
    host.handle("/step", (req, res) => res.writeHead(200, { "Content-Type": "application/json" })
        .end(JSON.stringify(step)));
    host.page("/velora.php", page(`<textarea id="source"></textarea><textarea id="target"></textarea>
    <script>
        const invoke = window.__VELORA_INTERNALS__.invoke;
        const { Channel } = window.__VELORA__.core;
        const source = document.getElementById("source");
        const target = document.getElementById("target");
        const stepReached = async (name) => {
            for (;;) {
                if ((await (await fetch("/step")).json()) === name) return;
                await new Promise((done) => setTimeout(done, 100));
            }
        };
        (async () => {
            const resized = new Promise((done) => addEventListener("resize", done, { once: true }));
            const [rid] = await invoke("plugin:menu|create_default");
            await invoke("plugin:menu|set_as_window_menu", { rid, kind: "Menu" });
            await resized;
            report("ready");

            // A context menu with one item whose action comes back on a channel.
            await stepReached("popup");
            const picked = new Channel((itemId) => report("picked", itemId));
            const [popupRid] = await invoke("plugin:menu|new", { kind: "Menu", options: {
                items: [{ id: "context-item", text: "Context &Item", handler: picked }] } });
            report("popped", await invoke("plugin:menu|popup",
                { rid: popupRid, kind: "Menu", at: { Logical: { x: 40, y: 60 } } }));

            // The Edit items act on the focused field of the page.
            await stepReached("copy");
            source.value = "copied through the menu";
            source.focus();
            source.setSelectionRange(0, 0);  // nothing selected until the menu selects all
            report("copy ready");
            await stepReached("paste");
            target.addEventListener("input", () => report("pasted", target.value), { once: true });
            target.focus();
            report("paste ready");

            // The application menu: none at first, then the one installed before.
            await stepReached("app");
            const first = await invoke("plugin:menu|new", { kind: "Menu", options: {} });
            const second = await invoke("plugin:menu|new", { kind: "Menu", options: {} });
            report("app", {
                first,
                none: await invoke("plugin:menu|set_as_app_menu", { rid: first[0], kind: "Menu" }),
                previous: await invoke("plugin:menu|set_as_app_menu", { rid: second[0], kind: "Menu" }),
            });
        })().catch((error) => report("failed", String(error)));
    </script>`));

    host.clearReports();
    const app = launch({ display: screen.display });
    try {
        await host.waitForReport("ready");
        const window = await app.mainWindow();
        await x(screen.display, "xdotool", ["windowactivate", "--sync", window]);

        // The context menu appears where the page asked for it.
        const known = await visibleWindows();
        step = "popup";
        assert.equal(await host.waitForReport("popped"), null);
        const popup = await waitUntil(async () => {
            for (const id of (await visibleWindows()).filter((id) => !known.includes(id))) {
                const type = await x(screen.display, "xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"])
                    .catch(() => "");
                if (type.includes("_NET_WM_WINDOW_TYPE_POPUP_MENU")) return id;
            }
        }, { what: "the context menu" });
        // Logical coordinates count from the window's top-left corner (scale 1 here).
        const [origin, shown] = [await position(window), await position(popup)];
        assert.deepEqual([shown[0] - origin[0], shown[1] - origin[1]], [40, 60]);
        // It holds the keyboard: Down selects its only item.
        await key("Down", "Return");
        assert.equal(await host.waitForReport("picked"), "context-item");

        // Edit menu by keyboard: Undo, Redo, (separator), Cut, Copy, Paste, Select All.
        step = "copy";
        await host.waitForReport("copy ready");
        await key("F10", ...down(6), "Return");
        await key("F10", ...down(4), "Return");
        step = "paste";
        await host.waitForReport("paste ready");
        await key("F10", ...down(5), "Return");
        const pasted = await host.waitForReport("pasted");
        console.log(`second field after Paste: ${JSON.stringify(pasted)}`);
        assert.equal(pasted, "copied through the menu");

        step = "app";
        const menus = await host.waitForReport("app");
        assert.equal(menus.none, null);
        assert.deepEqual(menus.previous, menus.first);
        assert.equal(host.report("failed"), undefined);
    } finally {
        await app.stop();
    }
});
