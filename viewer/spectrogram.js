// The page of a viewer directory: igv.js's browser (ruler, locus box, record
// list, tracks) with a track of its own that draws each record's spectrogram
// from its tiles, the finest level that gives no more than one column a
// pixel, above the period track and the genes. Everything it reads is a tile
// (<img>) or a classic script beside it, so that it works from disk, with no
// server, and over HTTP alike.
"use strict";

(function () {
    // Each record's shownName is the name the browser knows it by (the
    // program's choice: NCBI's "gi|...|" names, which igv.js cannot take,
    // by their accession); the track's bigWig names them so too.
    const records = window.spectrogramRecords || [];
    const byName = new Map(records.map((r) => [r.shownName, r]));

    // Tiles load as images, which a page from disk may load; each is kept once loaded.
    const images = new Map();
    function tileImage(src) {
        if (!images.has(src)) {
            images.set(src, new Promise((resolve, reject) => {
                const img = new Image();
                img.onload = () => resolve(img);
                img.onerror = () => reject(new Error("missing tile " + src));
                img.src = src;
            }));
        }
        return images.get(src);
    }

    // The coarsest level whose columns are no wider than a pixel, or the finest.
    function levelFor(record, bpPerPixel) {
        let k = 0;
        while (k + 1 < record.levels.length && record.step * 2 ** (k + 1) <= bpPerPixel * (1 + 1e-9)) ++k;
        return k;
    }

    // The place t (0 .. 1) on the colour scale of a painted colour, where a page may read it.
    function levelText(record, t) {
        // A record without a whole window has no data, and so no scale.
        if (record.limits[0] === null || record.limits[1] === null) return "no data";
        const value = record.limits[0] + t * (record.limits[1] - record.limits[0]);
        return record.scale === "log" ? value.toFixed(1) + " dB" : value.toPrecision(4);
    }

    class SpectrogramTrack extends igv.TrackBase {
        constructor(config, browser) {
            super(config, browser);
        }

        init(config) {
            super.init(config);
            this.type = "spectrogram";
            this.resolutionAware = true;
            this.height = config.height;
        }

        get supportsWholeGenome() {
            return false;
        }

        menuItemList() {
            return [];
        }

        computePixelHeight() {
            return this.height;
        }

        async getFeatures(chr, start, end, bpPerPixel) {
            const record = byName.get(chr);
            if (!record) return null;
            const level = levelFor(record, bpPerPixel);
            const span = record.step * 2 ** level;
            const tileSpan = span * record.tileColumns;
            const columns = record.levels[level];
            const first = Math.max(0, Math.floor((start - record.origin) / tileSpan));
            const last = Math.min(Math.ceil(columns / record.tileColumns) - 1, Math.floor((end - record.origin) / tileSpan));
            const tiles = [];
            for (let t = first; t <= last; ++t) {
                const src = "tiles/" + record.number + "/" + level + "/" + t + ".png";
                tiles.push({img: await tileImage(src), start: record.origin + t * tileSpan, span});
            }
            return {record, level, span, tiles};
        }

        draw({context, pixelWidth, pixelHeight, features, bpPerPixel, bpStart}) {
            if (!features) return;
            context.imageSmoothingEnabled = false;
            for (const tile of features.tiles) {
                const x = (tile.start - bpStart) / bpPerPixel;
                const width = (tile.img.width * tile.span) / bpPerPixel;
                if (x > pixelWidth || x + width < 0) continue;
                context.drawImage(tile.img, x, 0, width, pixelHeight);
            }
            drawn.set(context.canvas, {bpStart, bpPerPixel, pixelHeight, features});
            // What was drawn last, for whoever waits on the page (its test among them).
            document.body.dataset.drawn = features.record.shownName + ":" + bpPerPixel + ":" + features.level;
        }

        // The frequency axis: cycles per base, and the period in bases.
        paintAxis(context, width, height) {
            const record = records[0];
            if (!record) return;
            context.fillStyle = "#222";
            context.strokeStyle = "#222";
            context.font = "10px sans-serif";
            context.textAlign = "right";
            // Each tick's frequency, and beneath it its period in bases.
            for (const f of [0.1, 0.2, 1 / 3, 0.5]) {
                const y = Math.round(height - (f / 0.5) * height);
                context.beginPath();
                context.moveTo(width - 5, y + 0.5);
                context.lineTo(width, y + 0.5);
                context.stroke();
                const top = Math.min(height - 14, Math.max(9, y + 3));
                context.fillText(String(Math.round(f * 1000) / 1000), width - 7, top);
                context.fillText(Math.round(10 / f) / 10 + " b", width - 7, top + 10);
            }
            context.save();
            context.translate(9, height / 2);
            context.rotate(-Math.PI / 2);
            context.textAlign = "center";
            context.fillText("cycles/base", 0, 0);
            context.restore();
        }
    }

    // What each canvas last showed, for the pointer's readout.
    const drawn = new Map();

    // The elements under a point, into the shadow trees igv.js draws in.
    function elementsAt(root, x, y) {
        const found = root.elementsFromPoint(x, y);
        for (const element of found)
            if (element.shadowRoot && element.shadowRoot !== root) return elementsAt(element.shadowRoot, x, y).concat(found);
        return found;
    }

    function readout(event) {
        const out = document.getElementById("readout");
        for (const element of elementsAt(document, event.clientX, event.clientY)) {
            const shown = drawn.get(element);
            if (!shown) continue;
            const box = element.getBoundingClientRect();
            const x = (event.clientX - box.left) * (element.width / box.width);
            const y = (event.clientY - box.top) * (element.height / box.height);
            const record = shown.features.record;
            const position = Math.floor(shown.bpStart + x * shown.bpPerPixel);
            const row = Math.min(record.rows - 1, Math.max(0, Math.floor(((shown.pixelHeight - y) / shown.pixelHeight) * record.rows)));
            const frequency = record.frequencies[row];
            let value = "";
            try {
                const pixel = element.getContext("2d").getImageData(Math.floor(x), Math.floor(y), 1, 1).data;
                const t = nearestColour(record, pixel);
                if (t !== null) value = "  value " + levelText(record, t);
            } catch (e) {
                // A page from disk may not read its own tiles' pixels back.
            }
 out.textContent = record.shownName + ":" + (position + 1).toLocaleString("en-US") + "  frequency " +
                frequency.toFixed(4) + " c/b  period " + (frequency > 0 ? (1 / frequency).toFixed(2) + " b" : "-") +
                "  level " + shown.features.level + value;
            return;
        }
    }

    function nearestColour(record, pixel) {
        if (!record.palette) return null;
        let best = null, bestDistance = Infinity;
        record.palette.forEach((c, i) => {
            const d = (c[0] - pixel[0]) ** 2 + (c[1] - pixel[1]) ** 2 + (c[2] - pixel[2]) ** 2;
            if (d < bestDistance) { bestDistance = d; best = i / (record.palette.length - 1); }
        });
        return bestDistance <= 12 ? best : null;
    }

    // A record's name, or NAME:START-END (1-based, inclusive, commas
    // allowed) as samtools reads it, the region after the name's last ':';
    // null for any other text.
    function recordLocus(text) {
        const locus = text.trim();
        const whole = byName.get(locus);
        if (whole) return {chr: whole.shownName, start: whole.origin, end: whole.origin + whole.length};
        const match = /^(.*):([0-9,]+)(?:-([0-9,]+))?$/.exec(locus);
        const record = match && byName.get(match[1]);
        if (!record) return null;
        const number = (digits) => Number(digits.replaceAll(",", ""));
        const start = Math.max(record.origin, number(match[2]) - 1);
        const end = Math.min(record.origin + record.length, match[3] === undefined ? Infinity : number(match[3]));
        return end > start ? {chr: record.shownName, start, end} : null;
    }

    function loadScript(src) {
        return new Promise((resolve, reject) => {
            const script = document.createElement("script");
            script.src = src;
            script.onload = resolve;
            script.onerror = () => reject(new Error("missing " + src));
            document.head.appendChild(script);
        });
    }

    async function start() {
        if (records.length === 0) return;
        igv.registerTrackClass("spectrogram", SpectrogramTrack);
        await Promise.all(records.map((r) => loadScript("data/record-" + r.number + ".js")).concat(
            [loadScript("data/track.js")]));
        const data = window.spectrogramData;
        const first = records[0];
        document.getElementById("title").textContent = records.length === 1 ? first.name : records.length + " records";
        document.getElementById("scale").textContent = first.program + ", window " + first.window +
            (first.order ? ", order " + first.order : "") + ", " + first.summary + " of windows " + first.step +
            " apart; colours " + first.colours + ", " + first.scale + " scale" +
            (records.length === 1 ? " from " + levelText(first, 0) + " to " + levelText(first, 1) : ", each record its own");

        // The reference is the records' names and lengths alone: an index
        // over a placeholder, as files the page makes itself, so that nothing
        // is fetched and no sequence track is drawn.
        const index = records.map((r) => r.shownName + "\t" + (r.origin + r.length) + "\t0\t1\t2").join("\n") + "\n";
        const reference = {
            id: "records",
            name: first.shownName,
            fastaURL: new File([">placeholder\nN\n"], "records.fa"),
            indexURL: new File([index], "records.fa.fai"),
        };
        const features = [];
        for (const r of records) {
            for (const [start, end, strand, name, kind] of data[r.number].features)
                features.push({chr: r.shownName, start, end, strand, name, type: kind});
        }
        const tracks = [
            {type: "spectrogram", name: "spectrogram", height: first.rows, order: 1},
        ];
        // The period track, read by igv.js at the bigWig's zoom levels.
        if (window.spectrogramTrack)
            tracks.push({type: "wig", format: "bigwig", url: window.spectrogramTrack, name: "period " + first.period +
                         " strength", height: 70, color: "#1f5f9f", autoscale: true, order: 2});
        if (features.length > 0 || records.some((r) => r.annotation))
            tracks.push({type: "annotation", name: "genes", features, displayMode: "EXPANDED", order: 3,
                         color: "#2b6", altColor: "#c52"});
        const browser = await igv.createBrowser(document.getElementById("browser"), {
            reference,
            loadDefaultGenomes: false,
            // Names not found among the records are not looked up anywhere else.
            search: false,
            showSequence: false,
            showCytobandIdeogram: false,
            showIdeogram: false,
             tracks,
        });
        // The locus box takes regions as samtools writes them, NAME:START-END
        // with the name holding ':' too, and a record's name alone.
        const search = browser.search.bind(browser);
        browser.search = (text, init) => {
            const locus = recordLocus(String(text));
            return locus ? browser.updateLoci([locus], init) : search(text, init);
        };
        await browser.search(first.shownName);
        window.spectrogramBrowser = browser;
        document.getElementById("browser").addEventListener("mousemove", readout);
        document.body.dataset.ready = "true";
    }

    window.addEventListener("load", () => {
        start().catch((error) => {
            document.getElementById("readout").textContent = "The viewer could not start: " + error.message;
            console.error(error);
        });
    });
})();
