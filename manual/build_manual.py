#!/usr/bin/env python3
"""Builds the user manual: static HTML in English and in Spanish, no script, no outside address.

    build_manual.py --data-tool T --pictures-tool T --render T --voices DIR --out DIR [--work DIR]

The text is manual/<lang>.html (HTML fragments with {{...}} placeholders). Everything a
placeholder stands for comes from the plug-in's own code at build time:

- the parameter and preset tables, the hover tips and the section titles from
  orvan_manual_data, which reads them from the processor, the preset table and a real window;
- the window's pictures from orvan_editor_pictures (the real editor, a voice played through it);
- the history pictures, the numbers and the suggestion from orvan-render on the demo voices.

Writes <out>/index.html (the choice of language), <out>/en/index.html, <out>/es/index.html,
<out>/manual.css and <out>/pictures/. Standard library only.
"""

import argparse
import html
import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
LANGS = ("en", "es")

# The demo voices and what the manual shows of each: the voice through the plug-in with both
# sections off (what comes in), at the defaults, and at the settings the suggestion gives it.
VOICES = ("Side_Left", "sibilants")
RUNS = {
    "off": ["--set", "essOn=0", "--set", "popOn=0"],
    "default": [],
}

WORDS = {
    "en": {
        "on": "on", "off": "off", "switch": "on / off",
        "param.head": ("Control", "ID", "Range", "Default", "Unit"),
        "preset.head": ("Preset", "What it is for", "Sibilance", "Pops", "Output"),
        "section.off": "off",
        "demo.head": ("Settings", "Sibilance: time reducing", "largest", "mean", "Pops: time reducing", "largest",
                      "Peak in → out", "Loudness in → out"),
        "demo.off": "both sections off", "demo.default": "defaults", "demo.suggested": "suggested",
        "alt.window": "The Orvan window at {w} × {h} after a voice was played through it",
        "alt.history": "History of {voice} at the {run} settings",
        "mode.band": "BAND", "mode.wide": "WIDE",
    },
    "es": {
        "on": "prendido", "off": "apagado", "switch": "prendido / apagado",
        "param.head": ("Control", "ID", "Rango", "Valor inicial", "Unidad"),
        "preset.head": ("Preset", "Para qué sirve", "Sibilancia", "Golpes", "Salida"),
        "section.off": "apagada",
        "demo.head": ("Ajustes", "Sibilancia: tiempo bajando", "máximo", "media", "Golpes: tiempo bajando", "máximo",
                      "Pico entrada → salida", "Sonoridad entrada → salida"),
        "demo.off": "ambas secciones apagadas", "demo.default": "valores iniciales", "demo.suggested": "sugeridos",
        "alt.window": "La ventana de Orvan a {w} × {h} después de pasarle una voz",
        "alt.history": "Historia de {voice} con los ajustes {run}",
        "mode.band": "BAND", "mode.wide": "WIDE",
    },
}

# The controls' names in the window, in the order of the parameter table; the parameters' own
# names (as hosts show them) come from the code.
CONTROL_NAMES = {
    "en": {
        "essOn": "SIBILANCE · ON", "essFreq": "SIBILANCE · FREQ", "essThresh": "SIBILANCE · THRESHOLD",
        "essAmount": "SIBILANCE · AMOUNT", "essWide": "SIBILANCE · WIDE", "essListen": "SIBILANCE · LISTEN",
        "popOn": "POPS · ON", "popFreq": "POPS · CUTOFF", "popThresh": "POPS · THRESHOLD",
        "popAmount": "POPS · AMOUNT", "popWide": "POPS · WIDE", "popListen": "POPS · LISTEN",
        "outputTrim": "OUTPUT fader", "bypass": "REC light (bypass)",
    },
    "es": {
        "essOn": "SIBILANCIA · ON", "essFreq": "SIBILANCIA · FREQ", "essThresh": "SIBILANCIA · THRESHOLD",
        "essAmount": "SIBILANCIA · AMOUNT", "essWide": "SIBILANCIA · WIDE", "essListen": "SIBILANCIA · LISTEN",
        "popOn": "GOLPES · ON", "popFreq": "GOLPES · CUTOFF", "popThresh": "GOLPES · THRESHOLD",
        "popAmount": "GOLPES · AMOUNT", "popWide": "GOLPES · WIDE", "popListen": "GOLPES · LISTEN",
        "outputTrim": "Fader OUTPUT", "bypass": "Luz REC (bypass)",
    },
}


def fail(message):
    print(f"build_manual: {message}", file=sys.stderr)
    sys.exit(1)


def run(command, **kwargs):
    result = subprocess.run([str(c) for c in command], capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        fail(f"{' '.join(map(str, command))} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def number(value, lang, decimals=None):
    """A number as the language writes it: no needless decimals; a decimal comma in Spanish."""
    if decimals is None:
        text = f"{value:.1f}"
        if text.endswith(".0"):
            text = text[:-2]
    else:
        text = f"{value:.{decimals}f}"
    if text.startswith("-"):
        text = "−" + text[1:]
    return text.replace(".", ",") if lang == "es" else text


def signed(value, lang):
    text = number(value, lang)
    return "+" + text if value > 0 else text


# --- what the code and the tools give -------------------------------------------------------------

def gather(args, work):
    data_file = work / "data.json"
    run([args.data_tool, data_file])
    data = json.loads(data_file.read_text(encoding="utf-8"))

    window_dir = work / "window"
    run([args.pictures_tool, window_dir, Path(args.voices) / "Side_Left.wav"])

    demo = {}
    for voice in VOICES:
        wav = Path(args.voices) / f"{voice}.wav"
        if not wav.is_file():
            fail(f"no demo voice {wav}")
        state = work / f"{voice}.state"
        suggestion = run([args.render, "--suggest", wav, "--save-state", state])
        runs = dict(RUNS)
        runs["suggested"] = ["--state", state]
        demo[voice] = {"suggestion": suggestion, "runs": {}}
        for name, options in runs.items():
            stem = work / f"{voice}-{name}"
            run([args.render, "--quiet", *options, "--report", f"{stem}.json", "--picture", f"{stem}.png",
                 wav, "-o", f"{stem}.wav"])
            report = json.loads(Path(f"{stem}.json").read_text(encoding="utf-8"))
            demo[voice]["runs"][name] = {"report": report, "picture": Path(f"{stem}.png")}
    return data, window_dir, demo


# --- the pieces the placeholders stand for -----------------------------------------------------------

def parameter_value(parameter, value, lang):
    if parameter["kind"] == "switch":
        return WORDS[lang]["on"] if value > 0.5 else WORDS[lang]["off"]
    return number(value, lang)


def table(css_class, head, rows):
    """A table whose cells carry their column's heading, so that a narrow screen can stack each row."""
    lines = []
    for row_id, cells in rows:
        attributes = f' id="{row_id}"' if row_id else ""
        lines.append(f"<tr{attributes}>" + "".join(
            f'<td data-label="{html.escape(h)}"{" class=num" if numeric else ""}>{cell}</td>'
            for h, (cell, numeric) in zip(head, cells)) + "</tr>")
    return (f'<div class="table"><table class="{css_class}">\n<thead><tr>'
            + "".join(f"<th>{h}</th>" for h in head) + "</tr></thead>\n<tbody>\n"
            + "\n".join(lines) + "\n</tbody></table></div>")


def parameter_table(data, lang):
    rows = []
    for p in data["parameters"]:
        if p["kind"] == "switch":
            value_range = WORDS[lang]["switch"]
        else:
            value_range = f"{number(p['start'], lang)} … {number(p['end'], lang)}"
        control = (f'{html.escape(CONTROL_NAMES[lang][p["id"]])}<br>'
                   f'<span class="host-name">{html.escape(p["name"])}</span>')
        rows.append((f'param-{p["id"]}', [(control, False), (f'<code>{p["id"]}</code>', False), (value_range, True),
                                         (parameter_value(p, p["default"], lang), True), (html.escape(p["unit"]), False)]))
    return table("parameters", WORDS[lang]["param.head"], rows)


def section_summary(values, prefix, lang):
    if not values[f"{prefix}On"]:
        return WORDS[lang]["section.off"]
    mode = WORDS[lang]["mode.wide" if values[f"{prefix}Wide"] else "mode.band"]
    return (f"{number(values[prefix + 'Freq'], lang)} Hz, {number(values[prefix + 'Thresh'], lang)} dB, "
            f"{number(values[prefix + 'Amount'], lang)} dB, {mode}")


def preset_table(data, lang):
    rows = []
    for preset in data["presets"]:
        v = preset["values"]
        rows.append((None, [(f'<strong>{html.escape(preset["name"])}</strong>', False), (html.escape(preset[lang]), False),
                            (section_summary(v, "ess", lang), True), (section_summary(v, "pop", lang), True),
                            (f'{signed(v["outputTrim"], lang)} dB', True)]))
    return table("presets", WORDS[lang]["preset.head"], rows)


def demo_table(demo, voice, lang):
    rows = []
    for name in ("off", "default", "suggested"):
        f = demo[voice]["runs"][name]["report"]["files"][0]
        cells = [WORDS[lang][f"demo.{name}"]]
        for section in ("sibilance", "pops"):
            s = f["sections"][section]
            reducing = s["reducingSeconds"] > 0
            cells += [f"{number(s['reducingSeconds'], lang, 2)} s",
                      f"{number(s['maxReductionDb'], lang)} dB" if reducing else "—"]
            if section == "sibilance":
                cells.append(f"{number(s['meanReductionDb'], lang)} dB" if reducing else "—")
        cells.append(f"{number(f['inputPeakDbfs'], lang, 2)} → {number(f['outputPeakDbfs'], lang, 2)} dBFS")
        cells.append(f"{number(f['inputLoudnessLufs'], lang, 1)} → {number(f['outputLoudnessLufs'], lang, 1)} LUFS")
        rows.append((None, [(c, i > 0) for i, c in enumerate(cells)]))
    return table("demo", WORDS[lang]["demo.head"], rows)


def picture(name, alt, width, height):
    return (f'<figure><a href="../pictures/{name}"><img src="../pictures/{name}" alt="{html.escape(alt)}" '
            f'width="{width}" height="{height}"></a></figure>')


def png_size(path):
    header = Path(path).read_bytes()[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is not a PNG file")
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


# --- the pages ------------------------------------------------------------------------------------------

PAGE = """<!DOCTYPE html>
<html lang="{lang}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<link rel="stylesheet" href="{css}">
</head>
<body>
{body}
</body>
</html>
"""


def fill(text, lang, data, demo, pictures):
    by_id = {p["id"]: p for p in data["parameters"]}
    texts = data[lang]

    def replace(match):
        key, _, argument = match.group(1).partition(":")
        if key == "version":
            return html.escape(data["version"])
        if key == "parameters":
            return parameter_table(data, lang)
        if key == "presets":
            return preset_table(data, lang)
        if key == "tip":
            if argument not in texts["tips"]:
                fail(f"no hover tip for {argument}")
            return f'<q class="tip">{html.escape(texts["tips"][argument])}</q>'
        if key == "title":
            return html.escape(texts[argument + "Title"])
        if key in ("default", "range"):
            p = by_id.get(argument) or fail(f"no parameter {argument}")
            unit = f" {p['unit']}" if p["unit"] else ""
            if key == "default":
                return parameter_value(p, p["default"], lang) + unit
            return f"{number(p['start'], lang)} … {number(p['end'], lang)}{unit}"
        if key == "window":
            w = data["window"]
            return {"size": f"{w['width']} × {w['height']}", "min": f"{w['minWidth']} × {w['minHeight']}",
                    "max": f"{w['maxWidth']} × {w['maxHeight']}"}[argument]
        if key == "picture":
            name, width, height, alt = pictures[argument]
            return picture(name, alt, width, height)
        if key == "suggestion":
            return "<pre>" + html.escape(demo[argument]["suggestion"].rstrip()) + "</pre>"
        if key == "demo":
            return demo_table(demo, argument, lang)
        if key == "figure":
            run_name, section, figure = argument.split(":")
            voice, _, run_name = run_name.rpartition("-")
            s = demo[voice]["runs"][run_name]["report"]["files"][0]["sections"][section]
            if figure == "time":
                return f"{number(s['reducingSeconds'], lang, 2)} s"
            return f"{number(s[figure + 'ReductionDb'], lang)} dB"
        if key == "presetcount":
            return str(len(data["presets"]))
        fail(f"unknown placeholder {{{{{match.group(1)}}}}}")

    return re.sub(r"\{\{([a-z]+(?::[A-Za-z_0-9:-]+)?)\}\}", replace, text)


def build(args):
    out = Path(args.out)
    work = Path(args.work) if args.work else out.parent / (out.name + "-work")
    work.mkdir(parents=True, exist_ok=True)
    data, window_dir, demo = gather(args, work)

    staging = out.parent / (out.name + ".new")
    shutil.rmtree(staging, ignore_errors=True)
    (staging / "pictures").mkdir(parents=True)
    shutil.copyfile(HERE / "manual.css", staging / "manual.css")

    pictures = {lang: {} for lang in LANGS}
    w = data["window"]
    for lang, source in (("en", "window_1000x580_en.png"), ("es", "window_1000x580_es.png")):
        name = f"window-{lang}.png"
        shutil.copyfile(window_dir / source, staging / "pictures" / name)
        width, height = png_size(staging / "pictures" / name)
        alt = WORDS[lang]["alt.window"].format(w=w["width"], h=w["height"])
        pictures[lang]["window"] = (name, width, height, alt)
    for voice in VOICES:
        for run_name, result in demo[voice]["runs"].items():
            name = f"history-{voice}-{run_name}.png"
            shutil.copyfile(result["picture"], staging / "pictures" / name)
            width, height = png_size(staging / "pictures" / name)
            for lang in LANGS:
                alt = WORDS[lang]["alt.history"].format(voice=f"{voice}.wav", run=WORDS[lang][f"demo.{run_name}"])
                pictures[lang][f"{voice}-{run_name}"] = (name, width, height, alt)

    for lang in LANGS:
        source = (HERE / f"{lang}.html").read_text(encoding="utf-8")
        title_match = re.search(r"<h1>(.*?)</h1>", source)
        title = re.sub(r"<[^>]+>", "", title_match.group(1)) if title_match else "Orvan"
        body = fill(source, lang, data, demo, pictures[lang])
        (staging / lang).mkdir()
        (staging / lang / "index.html").write_text(
            PAGE.format(lang=lang, title=html.escape(title), css="../manual.css", body=body), encoding="utf-8")

    index = fill((HERE / "index.html").read_text(encoding="utf-8"), "en", data, demo, {})
    (staging / "index.html").write_text(
        PAGE.format(lang="en", title="Vantorix Orvan", css="manual.css", body=index), encoding="utf-8")

    shutil.rmtree(out, ignore_errors=True)
    staging.rename(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data-tool", required=True)
    parser.add_argument("--pictures-tool", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--voices", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--work")
    build(parser.parse_args())


if __name__ == "__main__":
    main()
