#!/usr/bin/env python3
"""Writes effects.json: the shader post-effects showcase, one slide per
effect class on the built-in scene's photographs with the masks painted by
resources/default/make_masks.sh. Compose and play it with

  lumen-scene doc compose resources/showcase/effects.json -o effects.qvd
  lumen-scene render --document effects.qvd --seconds 4 --fps 8 --out DIR

Run from anywhere: python3 resources/showcase/make_effects_showcase.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
PHOTOS = {"evening": ("../default/pictures/by_the_water.jpg", 2), "water": ("../default/pictures/evening_glow.jpg", 1),
          "forest": ("../default/pictures/forest_path.jpg", 3), "kite": ("../default/pictures/kite.jpg", 4)}
MASKS = ["lake", "sunset_sky", "eddy", "evening_lake", "evening_lights", "treetops", "campfire", "kite",
         "second_kite", "open_sky"]


def mask_guid(name):
    return "{6C756D65-6E00-4000-8000-%012X}" % (MASKS.index(name) + 1)


def link(path="", stamp=0):
    return {"path": path, "stamp": stamp}


def library(i):
    return link("common_res.dll", i)


def corner(x, y):
    return {"x": float(x), "y": float(y), "z": 0.0}


def quad(x0, y0, x1, y1):
    # top-left, bottom-left, top-right, bottom-right
    return {"corner1": corner(x0, y0), "corner2": corner(x0, y1), "corner3": corner(x1, y0), "corner4": corner(x1, y1)}


def timeline(mode=0):
    return {"class": "QV_TimeLineControl", "version": 1, "appearanceMode": mode, "clockMode": 0, "minHiddenTime": 100,
            "maxHiddenTime": 100, "minShownTime": 100, "maxShownTime": 100, "objectFadeIn": 50, "objectFadeOut": 50,
            "schedule": []}


def fx(name, mask, effect, speed, whole=0, scale=50, q=None, mode=0):
    return {"class": "QV_FX_Constructor", "version": 3, "speed": speed, "wholeLayer": whole,
            "maskId": mask_guid(mask) if mask else "{00000000-0000-0000-0000-000000000000}", "maskName": "",
            "maskFlag": 1, "effectFile": effect, "scale": scale, "quad": q or quad(0, 0, 0, 0), "auxValue": 0,
            "base": {"class": "QV_ABObj_Constructor", "version": 2, "name": name, "timeline": timeline(mode)}}


def direction(amount, angle, base):
    return {"class": "QV_DirectionBased", "version": 1, "amount": amount, "directionAngle": angle, "fx": base}


def central(x, y, base):
    return {"class": "QV_CentralBased", "version": 1, "centerX": float(x), "centerY": float(y), "centerZ": 0.0,
            "fx": base}


def effect(cls, version, **fields):
    d = {"class": cls, "version": version}
    d.update(fields)
    return d


WHOLE = quad(0, 0, 1600, 1000)

SLIDES = [
    ("Background copy: a second kite", "kite",
     effect("QV_BackgroundCopy", 1, sourceRect={"left": 0, "right": 0, "top": 0, "bottom": 0, "fifth": -500,
                                                 "sixth": 150},
            offsetFlagY=0, offsetFlagX=0, fx=fx("Second kite", "second_kite", library(75), 0))),
    ("Waves on the lake", "water",
     effect("QV_WavesFX", 1, amplitude=24, wavelength=40, waveAngle=270, parallelMode=0,
            fx=fx("Waves", "lake", library(77), 25))),
    ("Light: pulsing lights on the water", "evening",
     effect("QV_LightFX", 1, intensity=70, pulseMode=0, fx=fx("Lights", "evening_lights", library(76), 12))),
    ("Light II: the sunset glows", "water",
     effect("QV_LightFX_II", 1, intensity=55, pulseMode=1, blendMode=1, color=0x0050A0FF,
            fx=fx("Light brush", "sunset_sky", library(97), 12, whole=1))),
    ("Pattern brush: twinkling stars", "kite",
     effect("QV_PatternBrush", 1, patternPicture=link("patterns/stars_0.png", 11), flipY=0, flipX=0,
            patternAngle=0, patternScale=300, offsetX=0, offsetY=0,
            fx=fx("Stars", "open_sky", library(78), 50, mode=0))),
    ("Pattern brush C: fireflies", "forest",
     effect("QV_PatternBrushC", 1, pattern=effect(
         "QV_PatternBrush", 1, patternPicture=link("patterns/fireflies_0.png", 12), flipY=0, flipX=0,
         patternAngle=20, patternScale=500, offsetX=0, offsetY=0,
         fx=fx("Fireflies", "treetops", library(78), 50, mode=0)))),
    ("Water brush", "water",
     effect("QV_WaterFX", 1, pFactor=36, bumpAmplitude=45, direction2Scale=18, direction1Scale=32, waveAngle=280,
            shadows=0, lightHeight=32, tint=0x00FFFFCC, bumpPicture=library(89),
            fx=fx("Water brush", "lake", library(90), 28, scale=28))),
    ("Move: the kite sways", "kite",
     effect("QV_MoveFX", 2, oscillationMode=0, returnAmount=250,
            direction=direction(250, 30, fx("Sway", "kite", library(91), 110)))),
    ("Fire on the path", "forest",
     effect("QV_FireFX", 3, fireColor2=0x0040E0FF, fireColor1=0x000030E0, auxMode=0, patternPicture=library(93),
            noisePicture=library(8), density=100, brightness=20, patternScale=50,
            fx=fx("Campfire", "campfire", library(92), 50, q=quad(290, 640, 670, 1000)))),
    ("Expand: breathing lights", "evening",
     effect("QV_ExpandFX", 1, expandAmount=24, contractAmount=8, sineMode=1,
            central=central(1200, 304, fx("Breath", "evening_lights", library(102), 100)))),
    ("Radial wave: ripples on the lake", "evening",
     effect("QV_RadialWaveFX", 2, amplitude=60, wavelength=150, bgScale=0, outward=1,
            central=central(760, 300, fx("Ripples", "evening_lake", library(103), 12)))),
    ("Rotation: an eddy", "water",
     effect("QV_RotationFX", 1, aspect=300, tilt=0, reverse=1,
            central=central(300, 472, fx("Eddy", "eddy", link("common_res.dll", 3001), 250, mode=0)))),
    ("Waterfall: the lake flows", "evening",
     effect("QV_WaterfallFX", 1, waveOpacity=30, waveCount=3, noiseAmplitude=36, auxScale=0, threshold=200,
            noisePicture=library(62), baseColor=0x00FFFFFF, suppressed=0,
            direction=direction(50, 180, fx("Stream brush", "evening_lake", library(105), 25,
                                            q=quad(-236.05, 100, 1975.9, 560))))),
    ("Bend: the trees sway", "forest",
     effect("QV_BendFX", 1, bendA=12, bendB=12, bend=40, wobble=1,
            central=central(800, 1000, fx("Wind", "treetops", link("common_res.dll", 3002), 60, q=WHOLE)))),
    ("Clouds drift", "kite",
     effect("QV_CloudFX", 1, colorK1=0x00FFFFFF, colorK2=0x00C8B4A0, cloudPicture=library(8),
            auxPicture=link(), threshold=30, density=30,
            perspective={"depthScale": 100, "heightScale": 4, "shiftZ": 0, "flipV": 0, "auxA": 0, "auxB": 0},
            direction=direction(0, 180, fx("Clouds", "open_sky", link("common_res.dll", 3003), 40, q=WHOLE)))),
]


def slide(name, photo, objects):
    path, stamp = PHOTOS[photo]
    return {"class": "QV_SlideContainer", "version": 4, "fadeInTime": 0, "fadeOutTime": 0, "showTime": 4,
            "unnamedInteger": 0, "slideName": name, "slideTime": 400,
            "layer": {"class": "QV_2D_Light", "version": 3, "picture": link(path, stamp),
                      "camera": {"class": "QVM_Camera", "version": 2, "cameraAnimation": 0, "zoom": 100,
                                 "panSpeed": 50, "borderPicture": library(6)}},
            "objectDescriptions": objects, "soundDescriptions": []}


def picture_entry(path, stamp, files):
    return {"path": path, "stamp": stamp,
            "records": [{"resourceId": 0, "libraryName": "", "file": f, "key": f} for f in files]}


def main():
    pictures = [picture_entry(p, s, [p]) for p, s in PHOTOS.values()]
    pictures.append(picture_entry("patterns/stars_0.png", 11, ["patterns/stars_%d.png" % i for i in range(4)]))
    pictures.append(picture_entry("patterns/fireflies_0.png", 12, ["patterns/fireflies_%d.png" % i for i in range(4)]))
    document = {
        "format": "lumen-scene document", "versionString": "ORV v 4.0.0",
        "root": {"class": "QV_SlideShow_Light", "version": 1,
                 "slides": [slide(name, photo, [obj]) for name, photo, obj in SLIDES], "audioFiles": []},
        "store": {"class": "QV_DocResManager", "version": 3, "pictures": pictures,
                  "frameTimes": [{"path": "patterns/stars_0.png", "stamp": 11, "times": [0.35, 0.35, 0.35, 0.35]},
                                 {"path": "patterns/fireflies_0.png", "stamp": 12, "times": [0.5, 0.4, 0.6, 0.45]}],
                  "rawFiles": [],
                  "guidPictures": [{"guid": mask_guid(m), "name": "", "flag": 1,
                                    "picture": {"file": "../default/masks/%s.png" % m, "name": m + ".png"}}
                                   for m in MASKS]}}
    with open(os.path.join(HERE, "effects.json"), "w") as f:
        json.dump(document, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
