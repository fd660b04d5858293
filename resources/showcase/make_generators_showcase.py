#!/usr/bin/env python3
"""Writes generators.json: the glow and effect systems, the brush and static
generators and the lightning, one slide per class on the built-in scene's
photographs. Compose and play it with

  lumen-scene doc compose resources/showcase/generators.json -o generators.qvd
  lumen-scene render --document generators.qvd --seconds 4 --fps 8 --out DIR

Run from anywhere: python3 resources/showcase/make_generators_showcase.py
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PHOTOS = {"water": ("by_the_water.jpg", 1), "evening": ("evening_glow.jpg", 2), "forest": ("forest_path.jpg", 3),
          "kite": ("kite.jpg", 4), "meadow": ("meadow.jpg", 5), "wood": ("wood.jpg", 6)}
FLAME = ("flame.png", 20)  # six frames, made by ../default/make_flame_frames.sh
PARTICLE_EFFECTS = "lumen_particles.dll"  # our own effects: 1 plant sway, 2 explosion, 3 text


def link(path="", stamp=0):
    return {"path": path, "stamp": stamp}


def library(i):
    return link("common_res.dll", i)


def rgb(r, g, b):
    # COLORREF: 0x00BBGGRR
    return r | g << 8 | b << 16


def point(x, y):
    return {"x": float(x), "y": float(y), "z": 0.0}


def timeline(mode=0, hidden=(100, 100), shown=(100, 100), fade_in=50, fade_out=50, clock=0):
    return {"class": "QV_TimeLineControl", "version": 1, "appearanceMode": mode, "clockMode": clock,
            "minHiddenTime": hidden[0], "maxHiddenTime": hidden[1], "minShownTime": shown[0],
            "maxShownTime": shown[1], "objectFadeIn": fade_in, "objectFadeOut": fade_out, "schedule": []}


def base(name, tl):
    return {"class": "QV_ABObj_Constructor", "version": 2, "name": name, "timeline": tl}


def sprite(name, tl, picture, count=1, size=50, blend=1, colour=0xFFFFFF, transparency=0):
    return {"class": "QV_BaseSpriteProp", "version": 7,
            "view": {"class": "QV_ViewObjCtrl", "version": 2,
                     "viewRect": {"left": 0, "right": 1600, "top": 0, "bottom": 1000, "fifth": 0, "sixth": 0},
                     "leftFraction": 0.0, "rightFraction": 1.0, "topFraction": 0.0, "bottomFraction": 1.0,
                     "viewFlag": 0, "motionSpeed": 50, "base": base(name, tl)},
            "particleCount": count, "particleSize": size, "transparency": transparency, "blendMode": blend,
            "colour": colour, "alphaRate": 0.0, "alphaMin": 0.0, "alphaMax": 1.0, "sizeMin": 1.0, "sizeMax": 1.0,
            "picture": picture, "overlayPicture": link(), "unnamedCount": 1, "unnamedValue": 0.0, "frameCount": 1,
            "framesPerSecond": 0.0, "animated": 0, "startFrame": 0, "mirrorVertical": 0, "mirrorHorizontal": 0,
            "refreshOnFrameChange": 0, "animationSpeed": 100}


def fx_system(effect, spr):
    return {"class": "QV_FXParticleSystemCtrl", "version": 1, "effect": effect, "sprite": spr}


def stat_base(position, box, fx):
    return {"class": "QV_StatBaseFXCtrl", "version": 2, "position": point(*position), "boxHeight": box[1],
            "boxWidth": box[0], "baseFx": {"class": "QV_BaseFXCtrl", "version": 1, "fxSystem": fx}}


def tex_generator(name, tl, pictures, color1=0xFFFFFF, t1=0, color2=0xFFFFFF, t2=0, blend=1, effect=None):
    return {"class": "QV_TexParticleGenerator", "version": 2,
            "pictures": [{"resolvedPath": "", "link": p} for p in pictures],
            "effect": effect if effect is not None else library(97), "color1": color1, "color1Transparency": t1,
            "color2": color2, "color2Transparency": t2, "blendMode": blend, "mirrorVertical": 0,
            "mirrorHorizontal": 0,
            "generator": {"class": "QV_ParticleGenerator", "version": 1, "base": base(name, tl)}}


def air_brush(size, points, tex):
    return {"class": "QV_AirBrush", "version": 1, "brushSize": size, "points": [point(*p) for p in points],
            "texGenerator": tex}


def static(position, tex):
    return {"class": "QV_StaticGenerator", "version": 1, "position": point(*position), "texGenerator": tex}


def rect(x0, y0, x1, y1, position, tex):
    return {"class": "QV_SingleRectGN", "version": 2,
            # the frame's corners in the order its quad is drawn: bottom left, top left, bottom right, top right
            "frame": {"corner1": point(x0, y1), "corner2": point(x0, y0), "corner3": point(x1, y1),
                      "corner4": point(x1, y0)},
            "static": static(position, tex)}


# ---- The descriptions ----

def discharge(name, start, end, segments=12, width=46, jitter=35, variant=1, glow=rgb(120, 150, 255)):
    return {"class": "QV_DischargeFXConstructor", "version": 1, "start": point(*start), "end": point(*end),
            "jitter": jitter, "variant": variant, "flickerTime": 40, "morphSpeed": 60,
            "glow": {"class": "QV_GlowEffectCtrl", "version": 1, "glowColor": glow, "glowStrength": 90,
                     "fxSystem": fx_system(library(97),
                                           sprite(name, timeline(), library(95), count=segments, size=width,
                                                  colour=rgb(235, 240, 255)))}}


def explosion(name, position, size, colour, colour2, seed, tl):
    return {"class": "QV_ExplosionConstructor", "version": 2, "noiseA": 30, "noiseB": 18, "noiseC": 40,
            "driftDirection": 90, "driftSpeed": 40, "seed": seed, "randomShifts": 0, "color2": colour2,
            "statBase": stat_base(position, (0, 0),
                                  fx_system(link(PARTICLE_EFFECTS, 2),
                                            sprite(name, tl, link(), size=size, blend=0, colour=colour)))}


def text(name, words, position, box, height=72, face="DejaVu Serif", colour=rgb(255, 248, 230), tl=None,
         halign=1, valign=1):
    return {"class": "QV_StaticTextConstructor", "version": 2, "verticalAlign": valign, "horizontalAlign": halign,
            "text": words, "font": {"height": height, "weight": 700, "italic": 0, "faceName": face},
            "statBase": stat_base(position, box,
                                  fx_system(link(PARTICLE_EFFECTS, 3),
                                            sprite(name, tl or timeline(), link(), blend=0, colour=colour)))}


def bling(name, points, size, tl=None):
    return {"class": "QV_Bling", "version": 2, "lifeSpeed": 50, "fadeOutTime": 120, "fadeInTime": 60,
            "turnSpeed": 10, "minSize": 0,
            "airBrush": air_brush(size, points,
                                  tex_generator(name, tl or timeline(), [library(306), library(312)],
                                                color1=rgb(255, 250, 230), color2=rgb(255, 220, 150), t2=40))}


def custom_air_brush(name, points, size, tl=None):
    return {"class": "QV_CustomAirBrush", "version": 1, "dabResolvedPath": "", "dabPicture": link(*FLAME),
            "frameSpeed": 100,
            "airBrush": air_brush(size, points, tex_generator(name, tl or timeline(), [link(*FLAME)], blend=0))}


def twinkling_stars(name, points, size, tl=None):
    return {"class": "QV_TwinklingStars", "version": 1, "twinkleSpeed": 60,
            "airBrush": air_brush(size, points,
                                  tex_generator(name, tl or timeline(), [library(306)], color1=rgb(235, 240, 255)))}


def smoke(name, position, tl=None, size=300, rate=3, life=200, colour=rgb(205, 205, 210), transparency=84):
    return {"class": "QV_Smoke", "version": 1, "wind": 56, "lifeTime": life, "rate": rate, "emitSize": size,
            "emitDirection": 90, "emitSpeed": 14, "position": point(*position),
            "texGenerator": tex_generator(name, tl or timeline(), [library(303)], color1=colour,
                                          t1=transparency, blend=0, effect=link())}


def plant(name, x0, y0, x1, y1, picture, tl=None, speed=50, wind=90, bend=40):
    return {"class": "QV_Plant", "version": 1, "swaySpeed": speed, "frequency": 15, "windMagnitude": wind,
            "bendMagnitude": bend,
            "rect": rect(x0, y0, x1, y1, (x0, y0),
                         tex_generator(name, tl or timeline(), [picture], blend=0, effect=link(PARTICLE_EFFECTS, 1)))}


def static_animation(name, x0, y0, x1, y1, tl=None):
    return {"class": "QV_StaticAnimation", "version": 1, "playSpeed": 100, "reverse": 0,
            "rect": rect(x0, y0, x1, y1, (x0, y0),
                         tex_generator(name, tl or timeline(), [link(*FLAME)], blend=0, effect=library(116)))}


def radial_rays(name, centre, tl=None, count=14, length=900, width=150, colour=rgb(255, 215, 150), transparency=45):
    return {"class": "QV_RadialRays", "version": 1, "rayLength": length, "rayWidth": width, "rayCount": count,
            "pictureIndex": 0, "irregular": 1, "seed": 7, "lengthSpread": 40, "turnSpeed": 4, "turnMode": 1,
            "minScale": 30, "swingAmplitude": 10,
            "static": static(centre, tex_generator(name, tl or timeline(), [library(313)], color1=colour,
                                                   t1=transparency,
                                                   blend=1))}


def lightning(name, start, end, seed, tl):
    return {"class": "QV_LightningGN", "version": 2, "coreWidth": 5, "levels": 3, "jaggedness": 110, "seed": seed,
            "branchLength": 45, "branchAngle": 30, "taper": 70, "branches1": 4, "branches2": 2, "branches3": 1,
            "flicker": 35, "glowWidth": 70, "randomShape": 1,
            "string": {"class": "QV_StringGenerator", "version": 1, "startPoint": point(*start),
                       "endPoint": point(*end),
                       "texGenerator": tex_generator(name, tl, [library(311), library(311), library(312)],
                                                     color1=rgb(250, 250, 255), color2=rgb(140, 160, 255), t2=20,
                                                     blend=1)}}


STRIKES = timeline(1, hidden=(120, 260), shown=(40, 70), fade_in=15, fade_out=35)


def slide(name, photo, objects, show=6):
    path, stamp = PHOTOS[photo]
    return {"class": "QV_SlideContainer", "version": 4, "fadeInTime": 1, "fadeOutTime": 1, "showTime": show,
            "unnamedInteger": 0, "slideName": name, "slideTime": 1000,
            "layer": {"class": "QV_2D_Light", "version": 3, "picture": link(path, stamp),
                      "camera": {"class": "QVM_Camera", "version": 2, "cameraAnimation": 0, "zoom": 100,
                                 "panSpeed": 50, "borderPicture": library(6)}},
            "objectDescriptions": objects, "soundDescriptions": []}


SLIDES = [
    slide("Discharge", "water", [discharge("Arc", (250, 520), (1350, 470))]),
    slide("Explosion", "kite", [explosion("Fireball", (480, 520), 560, rgb(255, 210, 120), rgb(200, 60, 10), 3,
                                          timeline(1, hidden=(50, 50), shown=(200, 200), fade_in=80,
                                                   fade_out=120))]),
    slide("Static text", "kite", [text("Title", "Summer Sky", (800, 820), (1200, 200), height=110)]),
    slide("Bling", "water", [bling("Glints", [(1120, 300), (1210, 280), (1290, 310), (1050, 330), (1380, 295),
                                              (1180, 345), (960, 360), (1460, 320)], 110)]),
    slide("Custom air brush", "wood", [custom_air_brush("Flames", [(500, 520), (800, 470), (1100, 520)], 110)]),
    slide("Twinkling stars", "evening",
          [twinkling_stars("Stars", [(x, y) for x, y in [(120, 60), (260, 130), (420, 40), (610, 95), (760, 30),
                                                        (940, 120), (1090, 50), (1250, 110), (1420, 45),
                                                        (1530, 140), (350, 210), (1180, 200), (700, 180),
                                                        (1000, 230), (180, 250), (1480, 240)]], 44)]),
    slide("Plant", "forest", [plant("Flower", 620, 560, 780, 880, library(304)),
                              plant("Grass", 800, 640, 920, 900, library(305), speed=60, wind=110),
                              plant("Flower 2", 930, 600, 1060, 880, library(304), speed=44, wind=70)]),
    slide("Radial rays", "evening", [radial_rays("Sunrise", (850, 300))]),
    slide("Smoke", "forest", [smoke("Campfire smoke", (560, 820))]),
    slide("Static animation", "wood", [static_animation("Candle", 740, 300, 860, 540)]),
    slide("Lightning", "evening", [lightning("Bolt", (620, 0), (980, 330), 5, STRIKES)]),
]


def store(here="."):
    pictures = [{"path": path, "stamp": stamp,
                 "records": [{"resourceId": 0, "libraryName": "", "file": os.path.join(here, "../default/pictures", path),
                              "key": path}]} for path, stamp in PHOTOS.values()]
    pictures.append({"path": FLAME[0], "stamp": FLAME[1],
                     "records": [{"resourceId": 0, "libraryName": "", 
                                  "file": os.path.join(here, "../default/pictures/flame_%d.png" % i),
                                  "key": FLAME[0]} for i in range(6)]})
    return {"class": "QV_DocResManager", "version": 3, "pictures": pictures,
            "frameTimes": [{"path": FLAME[0], "stamp": FLAME[1], "times": [0.09] * 6}], "rawFiles": [],
            "guidPictures": []}


def main():
    # --only N OUT.json: slide N alone (to look at one class), its files found from OUT's folder as from here.
    slides, out = SLIDES, os.path.join(HERE, "generators.json")
    if len(sys.argv) == 4 and sys.argv[1] == "--only":
        slides, out = [SLIDES[int(sys.argv[2])]], os.path.abspath(sys.argv[3])
    doc = {"format": "lumen-scene document", "versionString": "ORV v 4.0.0",
           "root": {"class": "QV_SlideShow_Light", "version": 1, "slides": slides, "audioFiles": []},
           "store": store(os.path.relpath(HERE, os.path.dirname(out)))}
    with open(out, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
