#!/usr/bin/env python3
"""Writes families.json: the scene-object families a "living" folder show
puts over a user's pictures, one family per picture. Each family is a list
of object descriptions as a document's JSON holds them, authored over a
1600 x 1000 picture and using only pictures of the common resource pack
(the user's pictures come with no masks or meshes of their own); the show
scales areas, sizes and speeds to each picture.

Run from anywhere: python3 resources/living/make_families.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def link(path="", stamp=0):
    return {"path": path, "stamp": stamp}


def library(i):
    return link("common_res.dll", i)


def rgb(r, g, b):
    return (r << 16) | (g << 8) | b


def timeline():
    return {"class": "QV_TimeLineControl", "version": 1, "appearanceMode": 0, "clockMode": 0,
            "minHiddenTime": 100, "maxHiddenTime": 100, "minShownTime": 100, "maxShownTime": 100,
            "objectFadeIn": 50, "objectFadeOut": 50, "schedule": []}


def view(name, left, top, right, bottom):
    """An area in fractions of the picture (the pixels of a 1600 x 1000 one)."""
    return {"class": "QV_ViewObjCtrl", "version": 2,
            "viewRect": {"left": round(left * 1600), "right": round(right * 1600), "top": round(top * 1000),
                         "bottom": round(bottom * 1000), "fifth": 0, "sixth": 0},
            "leftFraction": left, "rightFraction": right, "topFraction": top, "bottomFraction": bottom,
            "viewFlag": 1, "motionSpeed": 50,
            "base": {"class": "QV_ABObj_Constructor", "version": 2, "name": name, "timeline": timeline()}}


def sprite(name, area, count, size, picture, transparency=0, blend=0, colour=rgb(255, 255, 255),
           alpha=(0.0, 0.0, 1.0), sizes=(1.0, 1.0)):
    return {"class": "QV_BaseSpriteProp", "version": 7, "view": view(name, *area),
            "particleCount": count, "particleSize": size, "transparency": transparency, "blendMode": blend,
            "colour": colour, "alphaRate": alpha[0], "alphaMin": alpha[1], "alphaMax": alpha[2],
            "sizeMin": sizes[0], "sizeMax": sizes[1], "picture": picture, "overlayPicture": link(),
            "unnamedCount": 1, "unnamedValue": 0.0, "frameCount": 1, "framesPerSecond": 0.0, "animated": 0,
            "startFrame": 0, "mirrorVertical": 0, "mirrorHorizontal": 0, "refreshOnFrameChange": 0,
            "animationSpeed": 100}


def bound():
    return {"class": "QV_BoundControl", "version": 1, "mode": 0, "fadeOutTime": 600, "fadeInTime": 600,
            "delayMin": 0, "delayMax": 800}


def flow(angle, speed, spread, sprite_record):
    return {"class": "QV_FlowConstructor", "version": 4, "flowAngle": angle, "spread": spread, "changeRate": 4,
            "speed": speed, "orientation": 0, "topEdge": bound(), "bottomEdge": bound(), "leftEdge": bound(),
            "rightEdge": bound(), "sprite": sprite_record}


FAMILIES = [
    ("Twinkling stars", [
        {"class": "QV_SparkleConstructor", "version": 1,
         "sprite": sprite("Twinkling stars", (0.03, 0.03, 0.97, 0.4), 30, 46, library(306), blend=1,
                          alpha=(0.9, 0.0, 1.0), sizes=(0.35, 1.0))}]),
    ("Morning mist", [
        {"class": "QV_FogConstructor", "version": 1, "maxSpeedX": 22.0, "maxSpeedY": 4.0,
         "sprite": sprite("Morning mist", (-0.1, 0.62, 1.1, 1.0), 12, 700, library(303), transparency=45,
                          alpha=(0.1, 0.2, 1.0), sizes=(0.7, 1.0))}]),
    ("Sun rays", [
        {"class": "QV_GodRayConstructor", "version": 1, "rayAngle": 72,
         "sprite": sprite("Sun rays", (0.05, 0.0, 0.95, 1.0), 5, 320, library(307), transparency=20, blend=1,
                          alpha=(0.3, 0.35, 0.9), sizes=(0.6, 1.0))}]),
    ("Gulls", [
        {"class": "QV_BirdConstructor", "version": 1,
         "fish": {"class": "QV_FishConstructor", "version": 1, "maxSpeedX": 80.0, "maxSpeedY": 15.0,
                  "sprite": dict(sprite("Gulls", (0.0, 0.05, 1.0, 0.45), 4, 150, library(301), sizes=(0.5, 1.0)),
                                 frameCount=4, framesPerSecond=7.0, animated=1)}}]),
    ("Snow", [
        flow(265, 70.0, 30, sprite("Snow", (0.0, 0.0, 1.0, 1.0), 160, 22, library(303), blend=1,
                                   alpha=(0.0, 0.6, 1.0), sizes=(0.4, 1.0)))]),
]

document = {"referenceWidth": 1600, "referenceHeight": 1000,
            "families": [{"name": name, "objects": objects} for name, objects in FAMILIES]}
with open(os.path.join(HERE, "families.json"), "w") as out:
    json.dump(document, out, indent=1)
    out.write("\n")
