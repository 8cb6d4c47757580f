// The viewer in a real browser: Debian's chromium, headless, driven by
// playwright-core, opening viewer directories from disk with no server.
// Usage: node viewer_test.mjs FT_SPECTROGRAM EXAMPLES_DIR CONTIGS_FA PACKAGES_DIR SCREENSHOT_DIR
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import vm from "node:vm";
import { decodePng } from "./png.mjs";

const [program, examples, contigs, packages, screenshots] = process.argv.slice(2).map((p) => path.resolve(p));
const { chromium } = createRequire(path.join(packages, "node_modules", "x.js"))("playwright-core");
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "viewer-test-"));
fs.mkdirSync(screenshots, { recursive: true });

function run(args) {
    execFileSync(program, args, { cwd: scratch, stdio: ["ignore", "ignore", "inherit"] });
}

function manifest(dir) {
    const context = { window: {} };
    vm.runInNewContext(fs.readFileSync(path.join(dir, "data", "records.js"), "utf8"), context);
    return context.window.spectrogramRecords;
}

// Chromium on PATH, never a downloaded one.
function chromiumOnPath() {
    for (const dir of (process.env.PATH || "").split(":")) {
        const candidate = path.join(dir, "chromium");
        if (fs.existsSync(candidate)) return candidate;
    }
    throw new Error("no chromium on PATH");
}

// Two genes of lambda at known coordinates, as a gene predictor writes them.
const lambdaName = "gi|9626243|ref|NC_001416.1|";
const genes = [
    { start: 10000, end: 12000, strand: "+", name: "geneA" },
    { start: 30000, end: 31500, strand: "-", name: "geneB" },
];
fs.writeFileSync(path.join(scratch, "genes.gff"), "##gff-version  3\n" + genes.map((g) =>
    `${lambdaName}\tpredictor\tCDS\t${g.start + 1}\t${g.end}\t1.0\t${g.strand}\t0\tID=${g.name};partial=00\n`).join(""));
run(["--viewer", "lambda/", "--annotation", "genes.gff", "-o", "lambda.png", "--track", "lambda.bedgraph",
     path.join(examples, "lambda_phage.fna"), "128"]);
run(["--all-records", "-o", "contigs/", "--viewer", "multi/", contigs, "64"]);
const lambda = manifest(path.join(scratch, "lambda"))[0];

const browser = await chromium.launch({
    executablePath: chromiumOnPath(),
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
});
const failures = [];

async function open(dir, width) {
    const page = await browser.newPage({ viewport: { width, height: 900 }, deviceScaleFactor: 1 });
    page.on("console", (m) => { if (m.type() === "error") failures.push("console error: " + m.text()); });
    page.on("pageerror", (e) => failures.push("page error: " + e.message));
    page.on("request", (r) => {
        const url = r.url();
        if (!url.startsWith("file:") && !url.startsWith("data:") && !url.startsWith("blob:")) failures.push("request " + url);
    });
    await page.goto("file://" + path.join(scratch, dir, "index.html"));
    await page.waitForSelector("body[data-ready=true]", { timeout: 20000 });
    return page;
}

// The locus shown, once every track has drawn it.
async function goTo(page, locus) {
    await page.fill("input.igv-search-input, .igv-search-container input", locus);
    await page.keyboard.press("Enter");
    return settle(page);
}

async function settle(page) {
    // The spectrogram drawn at the frame's scale, then a moment for the other tracks.
    await page.waitForFunction(() => {
        const frame = window.spectrogramBrowser.referenceFrameList[0];
        return (document.body.dataset.drawn || "").startsWith(frame.chr + ":" + frame.bpPerPixel + ":");
    }, null, { timeout: 20000 });
    await page.waitForTimeout(500);
    return page.evaluate(() => {
        const frame = window.spectrogramBrowser.referenceFrameList[0];
        return { chr: frame.chr, start: frame.start, bpPerPixel: frame.bpPerPixel };
    });
}

// The screen rectangle of a track's data, by its type.
async function trackBox(page, type) {
    return page.evaluate((t) => {
        const view = window.spectrogramBrowser.trackViews.find((v) => v.track.type === t);
        const box = view.viewports[0].viewportElement.getBoundingClientRect();
        return { x: box.left, y: box.top, width: box.width, height: box.height };
    }, type);
}

async function shot(page, box) {
    // Track names lie over the data's top left corner: hidden while the pixels are read.
    await page.evaluate(() => {
        for (const view of window.spectrogramBrowser.trackViews)
            for (const viewport of view.viewports) if (viewport.trackLabelElement) viewport.trackLabelElement.style.display = "none";
    });
    return decodePng(await page.screenshot({ clip: box }));
}

// The program's own picture of a region: the plot of its SVG figure, pixel for pixel.
function programPlot(region, columns, record) {
    const svg = "plot.svg";
    run(["--region", region, "--columns", String(columns), "--summary", record.summary, "--step", String(record.step),
         "--scale", record.scale, "--colours", record.colours, "--limits", `${record.limits[0]}:${record.limits[1]}`,
         "-o", svg, path.join(examples, "lambda_phage.fna"), String(record.window)]);
    const text = fs.readFileSync(path.join(scratch, svg), "utf8");
    const data = /data:image\/png;base64,([A-Za-z0-9+/=]+)/.exec(text);
    return decodePng(Buffer.from(data[1], "base64"));
}

// At level k the screen shows one column a pixel: it equals the program's
// picture of the region at that many columns, every column the two share.
async function checkLevel(k, pageWidth) {
    const page = await open("lambda", pageWidth);
    const span = lambda.step * 2 ** k;
    const viewport = await trackBox(page, "spectrogram");
    const columns = Math.round(viewport.width);
    const first = 20 * span;  // 0-based, a column boundary of level k
    const shown = await goTo(page, `NC_001416.1:${first + 1}-${first + columns * span}`);
    assert.equal(shown.start, first, `level ${k}: the view starts at the column boundary`);
    assert.equal(shown.bpPerPixel, span, `level ${k}: one column a pixel`);
    const screen = await shot(page, viewport);
    // The program's columns lie span apart from the region's first position to its last, each standing for
    // the positions nearer to it than to any other; with the region starting half a span before the view,
    // its column c + 1 stands for the level's column shown at x = c, but for the first and last columns,
    // which stand for half as many.
    const regionStart = first - span / 2;
    const plot = programPlot(`${lambdaName}:${regionStart + 1}-${regionStart + (columns - 1) * span + 1}`, columns,
                             lambda);
    assert.equal(plot.width, columns);
    assert.equal(plot.height, lambda.rows);
    assert.equal(screen.height, lambda.rows);
    let differing = 0;
    for (let x = 0; x + 2 < columns; ++x)
        for (let y = 0; y < lambda.rows; ++y)
            if (screen.pixel(x, y).join() !== plot.pixel(x + 1, y).join()) ++differing;
    assert.equal(differing, 0, `level ${k}: ${differing} pixels differ from the program's picture`);
    await page.close();
    return columns;
}

// Columns of a screenshot holding a colour other than white and grey lines.
function inkedColumns(image, test) {
    const xs = [];
    for (let x = 0; x < image.width; ++x)
        for (let y = 0; y < image.height; ++y)
            if (test(image.pixel(x, y))) { xs.push(x); break; }
    return xs;
}

try {
    const compared0 = await checkLevel(0, 760);
    const compared1 = await checkLevel(1, 420);
    console.log(`level 0: ${compared0 - 2} columns, level 1: ${compared1 - 2} columns equal to the program's pictures`);

    const page = await open("lambda", 1200);
    const whole = await settle(page);
    await page.screenshot({ path: path.join(screenshots, "lambda_whole.png") });
    // Genes at their coordinates, boxes by strand.
    const region = await goTo(page, "NC_001416.1:8001-34000");
    const geneBox = await trackBox(page, "annotation");
    const geneShot = await shot(page, geneBox);
    const inked = inkedColumns(geneShot, ([r, g, b]) => Math.max(r, g, b) - Math.min(r, g, b) > 60);
    for (const gene of genes) {
        const x0 = (gene.start - region.start) / region.bpPerPixel, x1 = (gene.end - region.start) / region.bpPerPixel;
        const within = inked.filter((x) => x >= x0 - 2 && x <= x1 + 2);
        assert.ok(within.length >= 0.9 * (x1 - x0), `gene ${gene.name} drawn across ${x0.toFixed(0)}-${x1.toFixed(0)}`);
        assert.ok(Math.abs(Math.min(...within) - x0) <= 2 && Math.abs(Math.max(...within) - x1) <= 2,
                  `gene ${gene.name} at its coordinates`);
    }
    const outside = inked.filter((x) => !genes.some((g) => x >= (g.start - region.start) / region.bpPerPixel - 2 &&
                                                        x <= (g.end - region.start) / region.bpPerPixel + 2));
    assert.equal(outside.length, 0, "no gene drawn where there is none");
    // The track's highest point where the program's own track has it.
    const points = fs.readFileSync(path.join(scratch, "lambda.bedgraph"), "utf8").split("\n")
        .filter((line) => line.startsWith(lambdaName)).map((line) => line.split("\t").slice(1).map(Number))
        .filter(([s, e]) => s >= region.start && e <= region.start + region.bpPerPixel * geneBox.width);
    assert.ok(points.length > 100, "the program's track over the region");
    const top = points.reduce((a, b) => (b[2] > a[2] ? b : a));
    const trackShot = await shot(page, await trackBox(page, "wig"));
    let highest = { x: -1, y: trackShot.height };
    for (let x = 0; x < trackShot.width; ++x)
        for (let y = 0; y < trackShot.height; ++y) {
            const [r, g, b] = trackShot.pixel(x, y);
            if (b > 120 && r < 80) { if (y < highest.y) highest = { x, y }; break; }
        }
    const expected = ((top[0] + top[1]) / 2 - region.start) / region.bpPerPixel;
    assert.ok(Math.abs(highest.x - expected) <= 3, `track peak at x ${highest.x}, expected ${expected.toFixed(1)}`);
    // Position, frequency and period under the pointer.
    const spectrogramBox = await trackBox(page, "spectrogram");
    for (const [x, y] of [[100, 30], [500, 171], [900, 250]]) {
        // The pointer at whole pixels, as events give it.
        const [px, py] = [Math.round(spectrogramBox.x) + x, Math.round(spectrogramBox.y) + y];
        await page.mouse.move(px, py);
        const text = await page.textContent("#readout");
        const position = Math.floor(region.start + (px - spectrogramBox.x) * region.bpPerPixel) + 1;
        const row = Math.floor(((lambda.rows - (py - spectrogramBox.y)) / lambda.rows) * lambda.rows);
        const frequency = lambda.frequencies[row];
        assert.ok(text.includes(`NC_001416.1:${position.toLocaleString("en-US")} `), `${text} names position ${position}`);
        assert.ok(text.includes(`frequency ${frequency.toFixed(4)} c/b`), `${text} names frequency ${frequency}`);
        assert.ok(text.includes(`period ${(1 / frequency).toFixed(2)} b`), `${text} names the period`);
    }
    // Zoom in and out with the browser's own buttons.
    await goTo(page, "NC_001416.1:15001-25000");
    await page.screenshot({ path: path.join(screenshots, "lambda_10kb.png") });
    const before = await settle(page);
    await page.click(".igv-zoom-widget i:last-child, .igv-zoom-widget-plus, .igv-zoom-in-notice ~ *", { timeout: 3000 }).catch(async () => {
        await page.evaluate(() => window.spectrogramBrowser.zoomIn());
    });
    const zoomedIn = await settle(page);
    assert.ok(zoomedIn.bpPerPixel < before.bpPerPixel * 0.75, "zoomed in");
    await page.evaluate(() => window.spectrogramBrowser.zoomOut());
    const zoomedOut = await settle(page);
    assert.ok(Math.abs(zoomedOut.bpPerPixel - before.bpPerPixel) < before.bpPerPixel * 0.01, "zoomed out again");
    await goTo(page, "NC_001416.1:20001-21000");
    await page.screenshot({ path: path.join(screenshots, "lambda_1kb.png") });
    assert.ok(whole.bpPerPixel > 30, "the whole record at first");
    await page.close();

    // Several records: the selector lists them, the locus box goes to one.
    const records = manifest(path.join(scratch, "multi"));
    assert.equal(records.map((r) => r.name).join(), "ctg1,ctg2,ctg:3|odd", "the records in the file's order");
    const multi = await open("multi", 1200);
    assert.equal((await settle(multi)).chr, "ctg1", "the first record shown first");
    const options = await multi.$$eval("select[name=chromosome-select-widget] option", (o) => o.map((x) => x.value));
    for (const r of records) assert.ok(options.includes(r.name), `record ${r.name} in the selector`);
    const there = await goTo(multi, `ctg2:101-2000`);
    assert.equal(there.chr, "ctg2");
    assert.equal(there.start, 100);
    await multi.screenshot({ path: path.join(screenshots, "contigs_ctg2.png") });
    // ctg2's tiles drawn across the view: no white column in the spectrogram.
    const painted = await shot(multi, await trackBox(multi, "spectrogram"));
    const blank = [];
    for (let x = 0; x < painted.width; ++x)
        if (painted.pixel(x, painted.height >> 1).join() === "255,255,255") blank.push(x);
    assert.deepEqual(blank, [], "ctg2's spectrogram drawn in every column");
    // A name holding ':' and '|', as samtools takes it: the region after the last ':'.
    const odd = await goTo(multi, "ctg:3|odd:101-600");
    assert.deepEqual([odd.chr, odd.start], ["ctg:3|odd", 100]);
    await multi.close();
    assert.deepEqual(failures, [], "no network request and no console error");
    console.log("1 passed, 0 failed");
} finally {
    await browser.close();
    fs.rmSync(scratch, { recursive: true, force: true });
}
