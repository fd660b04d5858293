#!/usr/bin/env python3
"""Writes layers.json: one slide for each special picture layer, on the
built-in scene's photographs, composed with `lumen-scene doc compose`."""
import json
import pathlib

here = pathlib.Path(__file__).parent
effects = json.loads((here / "effects.json").read_text())


def find(cls):
    for slide in effects["root"]["slides"]:
        for o in slide["objectDescriptions"]:
            if o["class"] == cls:
                return json.loads(json.dumps(o))
    raise KeyError(cls)


def camera(zoom=100, animation=0):
    return {"class": "QVM_Camera", "version": 2, "cameraAnimation": animation, "zoom": zoom, "panSpeed": 50,
            "borderPicture": {"path": "common_res.dll", "stamp": 6}}


def base(picture, stamp):
    return {"class": "QV_2D_Light", "version": 3, "picture": {"path": picture, "stamp": stamp}, "camera": camera()}


def slide(name, layer):
    return {"class": "QV_SlideContainer", "version": 4, "fadeInTime": 1, "fadeOutTime": 1, "showTime": 8,
            "unnamedInteger": 0, "slideName": name, "slideTime": 1000, "layer": layer,
            "soundDescriptions": [], "objectDescriptions": []}


PICTURES = {"evening_glow": 1, "by_the_water": 2, "forest_path": 3, "kite": 4}


def pic(name):
    return "../default/pictures/%s.jpg" % name, PICTURES[name]


fire = find("QV_FireFX")
fire["patternPicture"] = {"path": "common_res.dll", "stamp": 7}
fire["density"] = 62
fire["brightness"] = 15
fire["fx"]["base"]["name"] = "Flame layer fire"
fire["fx"]["maskId"] = "{6C756D65-6E00-4000-8000-0000000000F1}"
flame = {"class": "QV_FlameLight", "version": 2, "fireOn": 1, "distortionOn": 1, "fireOffset": 8,
         "bumpPicture": {"path": "common_res.dll", "stamp": 62}, "hazeEffect": {"path": "common_res.dll", "stamp": 63},
         "flowSpeed": 50, "strength": 25, "bumpScale": 88, "fire": fire, "layer": base(*pic("evening_glow"))}

ball = {"class": "QV_GlassBallLight", "version": 1,
        "highlightPicture1": {"path": "common_res.dll", "stamp": 58},
        "highlightPicture2": {"path": "common_res.dll", "stamp": 59},
        "shadowPicture": {"path": "common_res.dll", "stamp": 60},
        "backgroundPicture": {"path": "common_res.dll", "stamp": 5},
        "rotationSpeed": 50, "ballPosition": [0, 0], "ballSize": 100, "lensAmount": 30,
        "highlight1On": 1, "highlight2On": 1, "shadowOn": 1, "backgroundSource": 0, "animationMode": 3,
        "gradientColor1": 0x402010, "gradientColor2": 0x100804, "layer": base(*pic("kite"))}

code = {"class": "QV_MatrixCodeLight", "version": 2, "cellSize": 14, "density": 40, "spinnerCount": 60,
        "flicker": 1, "backgroundMode": 0, "startMode": 2, "trailColor": 0x30D040, "headColor": 0xE0FFE0,
        "transparency": 0, "glyphPicture": {"path": "common_res.dll", "stamp": 40},
        "layer": base(*pic("forest_path"))}

waves = find("QV_WavesFX")
under_fx = {"class": "QV_UnderwaterFX", "version": 1, "amplitude": 60, "wavelength": 45, "fx": waves["fx"]}
under_fx["fx"]["effectFile"] = {"path": "common_res.dll", "stamp": 88}
under_fx["fx"]["maskId"] = "{6C756D65-6E00-4000-8000-0000000000F2}"
under_fx["fx"]["base"]["name"] = "Under water"
under = {"class": "FakeUndervater", "version": 2, "underwater": under_fx, "layer": base(*pic("forest_path"))}

lake = {"class": "FakeLake2D", "version": 2, "bumpTiling": 300, "waveSpeed": 40, "lakeHeight": 40, "bumpFade": 100,
        "tintOpacity": 31, "tintFade": 58, "bumpAmplitude": 25, "shoreBlur": 7, "reflectionDetail": 2,
        "tint": 0x403010, "bumpId": "{6C756D65-6E00-4000-8000-0000000000F3}", "bumpName": "", "bumpFlag": 1,
        "layer": base(*pic("evening_glow"))}

rings = {"class": "QV_WaterRingLight", "version": 2, "waveSpeed": 0, "rowDetail": 0, "columnDetail": 0,
         "dropStrength": 60, "damping": 60, "depth": 25, "dropRate": 50, "specular": 90, "shininess": 50,
         "wholeScene": 0, "layer": base(*pic("by_the_water"))}

doc = {"format": effects["format"], "versionString": effects["versionString"],
       "root": {"class": "QV_SlideShow_Light", "version": 1,
                "slides": [slide("Flame", flame), slide("Glass ball", ball), slide("Code rain", code),
                           slide("Under water", under), slide("Lake", lake), slide("Water rings", rings)],
                "audioFiles": []},
       "store": {"class": "QV_DocResManager", "version": 3,
                 "pictures": [p for p in effects["store"]["pictures"] if p["path"].startswith("../default/")],
                 "frameTimes": [], "rawFiles": [],
                 "guidPictures": [{"guid": "{6C756D65-6E00-4000-8000-0000000000F3}", "name": "", "flag": 1,
                                   "picture": {"file": "../common/picture_62.png", "name": "lake_bump.png"}}]}}
(here / "layers.json").write_text(json.dumps(doc, indent=1) + "\n")
