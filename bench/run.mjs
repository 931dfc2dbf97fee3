// Benchmark driver: launches the program, the floor (bench/floor/floor.cpp) and pywebview under
// Xvfb against the stand-in editor host, and prints one table of figures and ratios. Run it
// through bench/run.sh, which provides the private namespaces. It never fails: whatever cannot
// be measured is reported as such in the table.
//
// Every launch is timed from just before exec to the moment the page's reports reach the stand-in
// host (server receipt time, what a user feels). The page then asks the driver for tasks over a
// long-polled GET /next and reports each batch's duration measured with performance.now over the
// whole batch (WebKitGTK rounds it to 1 ms, so single calls are never timed).
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir, cpus } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { EditorHost, launch, page, sleep, startDisplay, BUILD_DIR } from "../tests/e2e/lib/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.env.VELORA_BENCH_RUNS ?? 7);
const CALLS = 2000;
const IN_FLIGHT = 16;
// Document sizes in bytes (small, large); VELORA_BENCH_SIZES="1000000,50000000" changes them.
const SIZES = (process.env.VELORA_BENCH_SIZES ?? "1000000,20000000").split(",").map(Number);
const sizeLabel = (bytes) => `${bytes / 1e6} MB`;
const MB = 1_000_000;

const now = () => Number(process.hrtime.bigint()) / 1e6; // ms

// ---------------------------------------------------------------------------------------------
// Page side. `bench` is the target's transport: version() (a small call), read(path, size),
// write(path, text), and optionally fallback() which switches to the message transport.
const PAGE_RUNNER = `
async function runBench(bench) {
  const call = (bench.first ? bench.first() : bench.version()).then(
      () => report("first-invoke", true), (e) => reportError("first-invoke", e));
  await call;
  for (;;) {
    const task = await (await reportFetch("/next", {cache: "no-store"})).json();
    if (task.kind === "quit") return;
    try {
      const started = performance.now();
      if (task.kind === "sequential") {
        for (let i = 0; i < task.count; i++) await bench.version();
      } else if (task.kind === "parallel") {
        let next = 0;
        const worker = async () => { while (next++ < task.count) await bench.version(); };
        await Promise.all(Array.from({length: task.inFlight}, worker));
      } else if (task.kind === "read") {
        const text = await bench.read(task.path, task.size);
        if (text.length !== task.size) throw new Error("read " + text.length + " of " + task.size);
      } else if (task.kind === "write") {
        const content = "m".repeat(task.size);
        const began = performance.now();
        await bench.write(task.path, content);
        report("done", {ms: performance.now() - began});
        continue;
      } else if (task.kind === "fallback") {
        bench.fallback();
        report("done", {ms: 0});
        continue;
      }
      report("done", {ms: performance.now() - started});
    } catch (error) {
      reportError("done", error);
    }
  }
}
`;

const TARGET_PAGES = {
    velora: `<script>${PAGE_RUNNER}
      const invoke = window.__VELORA_INTERNALS__.invoke;
      const bench = {
        version: () => invoke("plugin:app|version"),
        read: (path) => invoke("read_text_file", {path}),
        write: (path, content) => invoke("write_text_file", {path, content}),
        // The scheme fails once, and the bridge uses the message handler from then on.
        fallback: () => { window.fetch = () => Promise.reject(new TypeError("blocked by the benchmark")); },
      };
      addEventListener("load", () => report("loaded", true));
      runBench(bench);
    </script>`,
    floor: `<script>${PAGE_RUNNER}
      let useMessages = false;
      let nextId = 1;
      const pending = new Map();
      window.__floorReply = (id, value) => { const done = pending.get(id); pending.delete(id); done(value); };
      const message = (op, extra) => new Promise((done) => {
        const id = nextId++;
        pending.set(id, done);
        window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({id, op, ...extra}));
      });
      const bench = {
        version: () => useMessages ? message("echo")
            : fetch("ipc://localhost/echo", {method: "POST", body: '{"cmd":"version"}'}).then((r) => r.json()),
        read: (path, size) => useMessages ? message("read", {size})
            : fetch("ipc://localhost/read?size=" + size).then((r) => r.text()),
        write: (path, content) => fetch("ipc://localhost/write", {method: "POST", body: content}).then((r) => r.json()),
        fallback: () => { useMessages = true; },
      };
      addEventListener("load", () => report("loaded", true));
      runBench(bench);
    </script>`,
    pywebview: `<script>${PAGE_RUNNER}
      const ready = new Promise((done) => {
        if (window.pywebview && window.pywebview.api && window.pywebview.api.version) done();
        else addEventListener("pywebviewready", () => done());
      });
      const bench = {
        first: () => ready.then(() => window.pywebview.api.version()),
        version: () => window.pywebview.api.version(),
      };
      addEventListener("load", () => report("loaded", true));
      runBench(bench);
    </script>`,
};

// ---------------------------------------------------------------------------------------------
// Memory of a process and all its descendants (the engine's web and network processes).
function processTree(root) {
    const children = new Map();
    for (const entry of readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
            const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
            if (!children.has(ppid)) children.set(ppid, []);
            children.get(ppid).push(Number(entry));
        } catch {
            // The process ended while we looked.
        }
    }
    const found = [];
    const queue = [root];
    while (queue.length) {
        const pid = queue.shift();
        found.push(pid);
        queue.push(...(children.get(pid) ?? []));
    }
    return found;
}

function memoryOf(root) {
    let rss = 0;
    let pss = 0;
    const names = [];
    for (const pid of processTree(root)) {
        try {
            const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
            rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
            pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
            names.push(readFileSync(`/proc/${pid}/comm`, "utf8").trim());
        } catch {
            // Kernel threads and ended processes have no rollup.
        }
    }
    return { rssMB: rss / 1024, pssMB: pss / 1024, names };
}

// ---------------------------------------------------------------------------------------------
const results = {}; // results[target][metric] = [samples]
const notes = {}; // notes[target] = text explaining what could not be measured

function recordFigure(target, metric, value) {
    results[target] ??= {};
    (results[target][metric] ??= []).push(value);
}

class Session {
    constructor(host) {
        this.host = host;
        this.times = new Map();
        this.values = new Map();
        this.waiters = [];
        this.nextTask = null;
        host.handle("/report", (req, res, body) => {
            const at = now();
            const { name, value } = JSON.parse(body.toString("utf8"));
            res.writeHead(204).end();
            this.times.set(name, at);
            this.values.set(name, value);
            for (const waiter of this.waiters.splice(0)) waiter();
        });
        host.handle("/next", (req, res) => {
            const send = (task) =>
                res.writeHead(200, { "Content-Type": "application/json", "Cache-Control": "no-store" })
                    .end(JSON.stringify(task));
            if (this.queued) {
                const task = this.queued;
                this.queued = null;
                send(task);
            } else {
                this.pendingNext = send;
            }
        });
    }

    reset() {
        this.firstRequest = this.host.requests.length;
        this.times.clear();
        this.values.clear();
        this.queued = null;
        this.pendingNext = null;
    }

    async waitFor(name, timeout = 60000) {
        const deadline = now() + timeout;
        while (!this.times.has(name)) {
            if (now() > deadline) {
                const seen = this.host.requests.slice(this.firstRequest).map((r) => `${r.method} ${r.path}`);
                throw new Error(`no "${name}" report within ${timeout / 1000} s (requests: ${seen.join(", ") || "none"})`);
            }
            await Promise.race([new Promise((done) => this.waiters.push(done)), sleep(200)]);
        }
        const value = this.values.get(name);
        if (value && typeof value === "object" && value.error) throw new Error(`${name}: ${value.error}`);
        return { at: this.times.get(name), value };
    }

    // Sends a task to the page and returns its reported duration in ms.
    async run(task, timeout = 120000) {
        this.times.delete("done");
        this.values.delete("done");
        if (this.pendingNext) {
            const send = this.pendingNext;
            this.pendingNext = null;
            send(task);
        } else {
            this.queued = task;
        }
        if (task.kind === "quit") return 0;
        return (await this.waitFor("done", timeout)).value.ms;
    }
}

const TARGETS = {
    velora: {
        label: "Velora",
        // VELORA_BENCH_PROGRAM compares another build of the program (say, before a change).
        program: process.env.VELORA_BENCH_PROGRAM ?? join(BUILD_DIR, "lumarand-velora"),
        args: () => [],
        path: "/velora.php",
        throughput: true,
        fallback: true,
    },
    floor: {
        label: "floor",
        program: join(BUILD_DIR, "bench", "velora_floor"),
        args: (url) => [url],
        path: "/floor.html",
        throughput: true,
        fallback: true,
    },
    pywebview: {
        label: "pywebview",
        program: "/usr/bin/python3",
        args: (url) => [join(here, "pywebview_app.py"), url],
        path: "/pywebview.html",
        throughput: false,
        fallback: false,
        // pywebview's page side polls for each result every 100 ms (webview/js/api.py), so a call
        // takes about 100 ms: fewer calls give the same per-call figure.
        calls: 50,
        // Its GTK bridge passes each call by setting document.title; calls made in the same turn
        // overwrite each other's title and never settle, so there is no figure with 16 in flight.
        parallel: false,
    },
};

async function benchTarget(name, host, session, display, folder) {
    const target = TARGETS[name];
    const url = `https://${process.env.VELORA_EDITOR_HOST}${target.path}`;
    host.page(target.path, page(TARGET_PAGES[name]));
    // One warm-up launch (page cache of the engine, file cache of the libraries), then RUNS. A
    // launch that fails (on a busy machine a page load now and then never reports) is noted and
    // made again, up to three times in all.
    let failures = 0;
    for (let run = 0; run <= RUNS; run++) {
        try {
            await benchLaunch(name, target, url, host, session, display, folder, run);
        } catch (error) {
            if (++failures > 3) throw error;
            notes[`${name}.retried`] = `${failures} launch(es) made again after: ${error.message}`;
            run--;
        }
    }
}

async function benchLaunch(name, target, url, host, session, display, folder, run) {
    // Figures count only when the whole launch went through.
    const figures = [];
    const record = (...figure) => figures.push(figure);
    {
        const keep = run > 0;
        session.reset();
        const started = now();
        const app = launch({
            display,
            program: target.program,
            args: target.args(url),
            env: {
                PYWEBVIEW_GUI: "gtk",
                GDK_BACKEND: "x11",
                // For timing logs from a preloaded library while investigating.
                ...(process.env.VELORA_BENCH_PRELOAD ? { LD_PRELOAD: process.env.VELORA_BENCH_PRELOAD } : {}),
            },
        });
        try {
            const loaded = await session.waitFor("loaded");
            const first = await session.waitFor("first-invoke");
            await sleep(Math.max(0, loaded.at + 1000 - now()));
            const memory = memoryOf(app.child.pid);
            if (keep) {
                record(name, "startup.load", loaded.at - started);
                record(name, "startup.invoke", first.at - started);
                record(name, "memory.rss", memory.rssMB);
                record(name, "memory.pss", memory.pssMB);
                if (run === 1) notes[`${name}.processes`] = memory.names.join(", ");
            }
            // Each batch runs once unmeasured, then measured.
            const twice = async (task, metric, toValue) => {
                await session.run(task);
                const ms = await session.run(task);
                if (keep) record(name, metric, toValue(ms));
            };
            const calls = target.calls ?? CALLS;
            await twice({ kind: "sequential", count: calls }, "call.sequential", (ms) => (ms * 1000) / calls);
            if (target.parallel !== false) {
                await twice({ kind: "parallel", count: calls, inFlight: IN_FLIGHT }, "call.parallel",
                    (ms) => calls / (ms / 1000));
            }
            if (target.throughput) {
                for (const size of SIZES) {
                    const source = join(folder, `doc-${size}.md`);
                    await twice({ kind: "read", path: source, size }, `read.${size}`, (ms) => size / MB / (ms / 1000));
                    if (process.env.VELORA_BENCH_PERF && size === SIZES[1] && run === 0) {
                        await profileRead(name, app.child.pid, session, { kind: "read", path: source, size });
                    }
                    const out = join(folder, `out-${name}-${size}.md`);
                    await twice({ kind: "write", path: out, size }, `write.${size}`, (ms) => size / MB / (ms / 1000));
                }
                await sleep(1000);
                const after = memoryOf(app.child.pid);
                if (keep) {
                    record(name, "memory.rss.after", after.rssMB);
                    record(name, "memory.pss.after", after.pssMB);
                }
            }
            if (target.fallback) {
                await session.run({ kind: "fallback" });
                await twice({ kind: "sequential", count: CALLS }, "call.fallback", (ms) => (ms * 1000) / CALLS);
                // 20 MB back as one string literal in an evaluated script: the floor's message
                // reply, and the program's fallback reply for a text result.
                const size = SIZES[1];
                await twice({ kind: "read", path: join(folder, `doc-${size}.md`), size }, "read.script",
                    (ms) => size / MB / (ms / 1000));
            }
            await session.run({ kind: "quit" });
        } catch (error) {
            error.message += `; stderr: ${app.stderr.trim().split("\n").slice(-3).join(" / ")}`;
            throw error;
        } finally {
            await app.stop();
            if (app.stderr.trim() && run === 0 && process.env.VELORA_BENCH_VERBOSE) {
                console.error(`${name} stderr:\n${app.stderr}`);
            }
        }
        for (const figure of figures) recordFigure(...figure);
        process.stderr.write(`${name}: run ${run}${keep ? "" : " (warm-up)"} done\n`);
    }
}

// With VELORA_BENCH_PERF=<folder>: records the whole process tree with perf during three large
// reads, into <folder>/<target>.perf.data (look with perf report -i ... --sort comm,dso,sym).
async function profileRead(name, root, session, task) {
    const output = join(process.env.VELORA_BENCH_PERF, `${name}.perf.data`);
    const perf = spawn("perf", ["record", "-g", "-F", "2000", "-o", output, "-p", processTree(root).join(",")],
        { stdio: "ignore" });
    await sleep(500);
    for (let i = 0; i < 3; i++) await session.run(task);
    perf.kill("SIGINT");
    await new Promise((done) => perf.once("exit", done));
}

// ---------------------------------------------------------------------------------------------
function stats(samples) {
    if (!samples?.length) return null;
    const sorted = [...samples].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    return { median, min: sorted[0], max: sorted.at(-1), n: sorted.length };
}

const METRICS = [
    ["startup.load", "start-up: exec → page load finished", "ms", "lower"],
    ["startup.invoke", "start-up: exec → first invoke answered", "ms", "lower"],
    ["memory.rss", "memory 1 s after load: RSS, all processes", "MB", "lower"],
    ["memory.pss", "memory 1 s after load: PSS, all processes", "MB", "lower"],
    ["call.sequential", `small invoke, sequential (${CALLS}; pywebview 50), scheme`, "µs/call", "lower"],
    ["call.fallback", `small invoke, sequential (${CALLS}), message handler`, "µs/call", "lower"],
    ["call.parallel", `small invoke, ${IN_FLIGHT} in flight (${CALLS})`, "calls/s", "higher"],
    [`read.${SIZES[0]}`, `read_text_file ${sizeLabel(SIZES[0])}`, "MB/s", "higher"],
    [`read.${SIZES[1]}`, `read_text_file ${sizeLabel(SIZES[1])}`, "MB/s", "higher"],
    ["read.script", `read_text_file ${sizeLabel(SIZES[1])}, message handler (script literal)`, "MB/s", "higher"],
    [`write.${SIZES[0]}`, `write_text_file ${sizeLabel(SIZES[0])}`, "MB/s", "higher"],
    [`write.${SIZES[1]}`, `write_text_file ${sizeLabel(SIZES[1])}`, "MB/s", "higher"],
    ["memory.rss.after", "memory after throughput: RSS", "MB", "lower"],
    ["memory.pss.after", "memory after throughput: PSS", "MB", "lower"],
];

function format(value) {
    if (value === undefined || value === null) return "";
    const digits = Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : 2;
    return value.toFixed(digits);
}

function cell(s) {
    return s ? `${format(s.median)} [${format(s.min)}–${format(s.max)}]` : "—";
}

// Ratio of ours to the other, oriented so that below 1 is better for "lower" figures and above 1
// is better for "higher" ones, as the figures themselves read.
function ratio(ours, other) {
    if (!ours || !other || !other.median) return "—";
    return `${(ours.median / other.median).toFixed(2)}×`;
}

function printTable() {
    const rows = [["figure", "unit", "Velora", "floor", "Velora/floor", "pywebview", "Velora/pywebview"]];
    for (const [key, label, unit] of METRICS) {
        const v = stats(results.velora?.[key]);
        const f = stats(results.floor?.[key]);
        const p = stats(results.pywebview?.[key]);
        rows.push([label, unit, cell(v), cell(f), ratio(v, f), cell(p), ratio(v, p)]);
    }
    const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => r[i].length)));
    const line = (r) => `| ${r.map((c, i) => c.padEnd(widths[i])).join(" | ")} |`;
    console.log(line(rows[0]));
    console.log(`|${widths.map((w) => "-".repeat(w + 2)).join("|")}|`);
    for (const r of rows.slice(1)) console.log(line(r));
    console.log("");
    console.log(`Figures: median [min–max] of ${RUNS} launches after one warm-up launch; every batch runs once`);
    console.log("unmeasured before its measured run. Ratios: Velora's median over the other's.");
    for (const [key, text] of Object.entries(notes)) console.log(`- ${key}: ${text}`);
    console.log(`- machine: ${cpus().length} × ${cpus()[0]?.model ?? "?"}, ${machineLine()}`);
}

function machineLine() {
    try {
        const webkit = execFileSync("dpkg-query", ["-W", "-f=${Version}", "libwebkit2gtk-4.1-0"]).toString();
        const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
        return `WebKitGTK ${webkit}, load average at the end ${load}, Xvfb without window manager`;
    } catch {
        return "Xvfb without window manager";
    }
}

async function main() {
    const wanted = (process.env.VELORA_BENCH_TARGETS ?? "velora,floor,pywebview").split(",");
    const folder = mkdtempSync(join(tmpdir(), "velora-bench-"));
    const line = "Velora is a Markdown editor; this line is filler for the benchmark document.\n";
    for (const size of SIZES) {
        writeFileSync(join(folder, `doc-${size}.md`), line.repeat(Math.ceil(size / line.length)).slice(0, size));
    }
    let host;
    let screen;
    try {
        host = await new EditorHost().start();
        const session = new Session(host);
        // No window manager: nothing between the program and the X server but Xvfb, so start-up
        // does not include a window manager's reaction time.
        screen = await startDisplay({ windowManager: false });
        for (const name of wanted) {
            const target = TARGETS[name];
            if (!target) continue;
            if (name === "pywebview" && process.env.VELORA_BENCH_NO_PYWEBVIEW) {
                notes.pywebview = process.env.VELORA_BENCH_NO_PYWEBVIEW;
                continue;
            }
            try {
                statSync(target.program);
                await benchTarget(name, host, session, screen.display, folder);
            } catch (error) {
                notes[name] = `not measured (or only in part): ${error.message}`;
                process.stderr.write(`${name}: ${error.stack}\n`);
            }
        }
    } catch (error) {
        notes.driver = `stopped early: ${error.message}`;
    } finally {
        await screen?.stop().catch(() => {});
        await host?.stop().catch(() => {});
        rmSync(folder, { recursive: true, force: true });
    }
    printTable();
}

await main();
process.exit(0);
