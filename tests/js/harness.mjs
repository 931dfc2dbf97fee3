// Loads the real page scripts from bridge/scripts/ into a Node `vm` context
// that stands in for a page, the way the shell injects them: token
// substitution with JSON literals, plug-in scripts wrapped in a function,
// and the shell's order (ipc shim, base, ipc, metadata, core, plug-ins,
// page-API bundle, dialog API).
//
// The fake page has just what the scripts touch: window (the context's global
// object), document with mousedown listeners, HTMLElement, fetch (per test),
// window.webkit.messageHandlers.ipc, crypto and a console that records.
import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import vm from "node:vm";

const scriptsDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "bridge", "scripts");

export const INVOKE_KEY = "Zq3.!x9Lm#P0aB-e/?kQ";

export const defaultTokens = {
    invoke_key: INVOKE_KEY,
    os_name: "linux",
    fetch_command: "plugin:__velora_channel__|fetch",
    window_label: "main",
    webview_label: "main",
    pattern: { pattern: "brownfield" },
    path_sep: "/",
    path_delimiter: ":",
};

export function readScript(name, tokens = defaultTokens) {
    const text = readFileSync(join(scriptsDir, name), "utf8");
    return text.replace(/__TEMPLATE_(\w+)__/g, (token, key) => {
        if (!(key in tokens)) {
            throw new Error(`${name}: unknown token ${token}`);
        }
        return JSON.stringify(tokens[key]);
    });
}

export function pageApiScript() {
    return readdirSync(join(scriptsDir, "api"))
        .filter((name) => name.endsWith(".js"))
        .sort()
        .map((name) => readScript(join("api", name)))
        .join("\n");
}

const wrapPlugin = (script) => "(function () { " + script + " })();";

export const pluginScripts = ["plugin_dialog.js", "plugin_path.js", "plugin_event.js", "plugin_window.js"];

// The order in which the shell injects its scripts into the top frame.
export function shellScripts(tokens = defaultTokens) {
    return [
        ["base.js", readScript("base.js", tokens)],
        ["ipc.js", readScript("ipc.js", tokens)],
        ["metadata.js", readScript("metadata.js", tokens)],
        ["core.js", readScript("core.js", tokens)],
        ...pluginScripts.map((name) => [name, wrapPlugin(readScript(name, tokens))]),
        ["api/*.js", pageApiScript()],
        ["dialog_api.js", readScript("dialog_api.js", tokens)],
    ];
}

const ipcShim =
    'Object.defineProperty(window,"ipc",{value:Object.freeze({postMessage:function(x){' +
    "window.webkit.messageHandlers.ipc.postMessage(x)}})});";

// A minimal element: a tag name and attributes, which is all the drag-region
// walk reads.
function makeElementClass() {
    return class HTMLElement {
        constructor(tagName, attributes = {}) {
            this.tagName = tagName.toUpperCase();
            this.attributes = { ...attributes };
        }
        getAttribute(name) {
            return Object.hasOwn(this.attributes, name) ? String(this.attributes[name]) : null;
        }
    };
}

// A JSON reply as the shell's scheme handler makes it.
export function jsonReply(value, kind = "ok") {
    return new Response(JSON.stringify(value), {
        headers: { "Content-Type": "application/json", "Velora-Response": kind },
    });
}

/**
 * Creates a page.
 *   shell: inject the shell's scripts (false: a page outside the shell that
 *          loads only the page-API bundle, as a test suite with mocks would)
 *   fetch: async (url, init) => Response; default answers every call with null
 *   tokens: token values
 */
export function createPage({ shell = true, fetch, tokens = defaultTokens } = {}) {
    const fetchCalls = [];
    const posted = [];
    const consoleCalls = { log: [], warn: [], error: [] };
    const mousedownListeners = [];
    const respond = fetch || (async () => jsonReply(null));

    const sandbox = {
        console: {
            log: (...args) => consoleCalls.log.push(args),
            warn: (...args) => consoleCalls.warn.push(args),
            error: (...args) => consoleCalls.error.push(args),
        },
        crypto: {
            getRandomValues(array) {
                for (let i = 0; i < array.length; i++) {
                    array[i] = Math.floor(Math.random() * 2 ** 32);
                }
                return array;
            },
        },
        document: {
            addEventListener(type, listener) {
                if (type === "mousedown") {
                    mousedownListeners.push(listener);
                }
            },
        },
        webkit: { messageHandlers: { ipc: { postMessage: (x) => posted.push(x) } } },
        fetch: (url, init) => {
            fetchCalls.push({ url, init });
            return respond(url, init);
        },
        Headers,
        Response,
        setTimeout,
        clearTimeout,
        setInterval,
        clearInterval,
    };
    sandbox.window = sandbox;
    const context = vm.createContext(sandbox);
    vm.runInContext("var HTMLElement = (" + makeElementClass().toString() + ");", context);

    if (shell) {
        vm.runInContext(ipcShim, context, { filename: "ipc-shim.js" });
        for (const [name, source] of shellScripts(tokens)) {
            vm.runInContext(source, context, { filename: name });
        }
    } else {
        vm.runInContext(pageApiScript(), context, { filename: "api/*.js" });
    }

    const run = (code) => vm.runInContext(code, context);
    return {
        window: sandbox,
        run,
        fetchCalls,
        posted,
        console: consoleCalls,
        // Dispatches a mousedown through the document's listeners; `path` lists
        // the composed path from the target outwards.
        mousedown({ path, button = 0, detail = 1 }) {
            const event = {
                button,
                detail,
                defaultPrevented: false,
                propagationStopped: false,
                composedPath: () => path,
                preventDefault() {
                    this.defaultPrevented = true;
                },
                stopImmediatePropagation() {
                    this.propagationStopped = true;
                },
            };
            for (const listener of mousedownListeners) {
                listener(event);
            }
            return event;
        },
        element: (tag, attributes) => new sandbox.HTMLElement(tag, attributes),
        // The shell's recording script for one listener (what `listen` runs in the page).
        recordListener(event, eventId, target, handlerId) {
            run(`(function (event, id, value) {
                if (!window.__internal_unstable_listeners_object_id__) {
                    Object.defineProperty(window, "__internal_unstable_listeners_object_id__",
                        { value: Object.create(null) });
                }
                const store = window.__internal_unstable_listeners_object_id__;
                if (!store[event]) {
                    Object.defineProperty(store, event, { value: Object.create(null) });
                }
                Object.defineProperty(store[event], id, { value, configurable: true });
            })(${JSON.stringify(event)}, ${JSON.stringify(String(eventId))},
               { target: ${JSON.stringify(target)}, handlerId: ${handlerId} })`);
        },
    };
}

// Lets pending promise callbacks and fetch chains run.
export async function settle(rounds = 5) {
    for (let i = 0; i < rounds; i++) {
        await new Promise((resolve) => setImmediate(resolve));
    }
}

// Reads a fetch call's body as the shell would see it.
export function bodyText(call) {
    return call.init.body;
}

// A fetch that answers each command from a table: a value, or a function of
// the call's arguments; commands not in the table get null.
export function answering(table = {}) {
    return async (url, init) => {
        const cmd = decodeURIComponent(url.slice("ipc://localhost/".length));
        const args = typeof init.body === "string" ? JSON.parse(init.body) : init.body;
        const answer = Object.hasOwn(table, cmd) ? table[cmd] : null;
        return jsonReply(typeof answer === "function" ? answer(args) : answer);
    };
}

// The calls a page sent, as [command, parsed JSON arguments].
export function sentCommands(page) {
    return page.fetchCalls.map((c) => [
        decodeURIComponent(c.url.slice("ipc://localhost/".length)),
        typeof c.init.body === "string" ? JSON.parse(c.init.body) : c.init.body,
    ]);
}
