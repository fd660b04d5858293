// The built-in effects that redraw the picture through a mask: each defines
// EffectColor(uv), the colour the masked area takes.
#include "effects/builtin/effect_programs.h"
#include "effects/builtin/program_parts.h"

namespace lumen {

using program::MaskedEffect;
using program::Tex;
using program::Var;

// A copy of the picture moved by "offset" (a whole picture more mirrors it:
// the background is sampled with mirrored addressing). The copy brings its
// detail but takes the surroundings' light: the mean colour on a wide ring
// round its source (wider than a brush's copy, so the copied thing itself
// stays out of it) is swapped for the mean round where it lands, so a copy
// of a kite from a lighter patch of sky shows no lighter disc.
BuiltInEffectDesc BackgroundCopyEffect() {
  return MaskedEffect({Var("offset", 2)},
                      "vec3 Surroundings(vec2 uv) {\n"
                      "  vec3 sum = vec3(0.0);\n"
                      "  for (int i = 0; i < 16; ++i) {\n"
                      "    float a = float(i) * 0.3926991;\n"
                      "    vec2 ring = vec2(cos(a), sin(a)) * (i % 2 == 0 ? 0.22 : 0.18) / Scale.xy;\n"
                      "    sum += texture(Background, uv + ring).rgb;\n"
                      "  }\n"
                      "  return sum / 16.0;\n"
                      "}\n"
                      "vec4 EffectColor(vec2 uv) {\n"
                      "  vec3 c = texture(Background, uv - offset).rgb - Surroundings(uv - offset) + Surroundings(uv);\n"
                      "  return vec4(clamp(c, 0.0, 1.0), 1.0);\n"
                      "}\n",
                      {}, true);
}

// Rolling waves: the picture is displaced across the direction of travel
// ("direction") and a little along it by three wave trains, the faces
// turned towards the viewer lighter, the crests glinting.
BuiltInEffectDesc WavesEffect() {
  return MaskedEffect(
      {Var("direction", 2, {-1, 0}), Var("direction_n", 2, {0, 1}), Var("frequency", 1, {40}),
       Var("amplitude", 1, {0.01f}), Var("time", 1)},
      "vec4 EffectColor(vec2 uv) {\n"
      "  vec2 p = uv * Scale.xy;\n"
      "  float along = dot(p, -direction) * frequency;\n"
      "  float across = dot(p, direction_n) * frequency * 0.37;\n"
      "  float a = along - time * 9.0 + 0.8 * sin(across + time * 2.0);\n"
      "  float b = along * 0.53 - time * 5.0 + across * 0.9;\n"
      "  float c = along * 1.7 - time * 13.0 - across * 1.3;\n"
      "  float height = sin(a) + 0.5 * sin(b) + 0.25 * sin(c);\n"
      "  float slope = cos(a) + 0.27 * cos(b) + 0.42 * cos(c);\n"
      "  vec2 off = amplitude * (direction_n * height + direction * 0.45 * sin(b));\n"
      "  vec3 col = texture(Background, uv + off / Scale.xy).rgb;\n"
      // The shading fades with the amplitude (and so with the object's opacity).
      "  float k = clamp(amplitude * 120.0, 0.0, 1.2);\n"
      "  float lum = dot(col, vec3(0.299, 0.587, 0.114));\n"
      "  float glint = pow(clamp(slope * 0.6, 0.0, 1.0), 6.0) * (0.25 + lum);\n"
      "  col = col * (1.0 + 0.16 * k * slope) + vec3(1.0, 0.96, 0.88) * 0.45 * k * glint;\n"
      "  return vec4(col, 1.0);\n"
      "}\n");
}

// The picture seen through a rippling water surface above it.
BuiltInEffectDesc UnderwaterEffect() {
  return MaskedEffect(
      {Var("frequency", 2, {17.6f, 9.9f}), Var("amplitude", 1, {0.00625f}), Var("time", 1)},
      "vec4 EffectColor(vec2 uv) {\n"
      "  const float TAU = 6.2831853;\n"
      "  vec2 ph = uv.yx * frequency.yx * TAU;\n"
      "  float t = time * 3.1415927;\n"
      "  vec2 off = amplitude * vec2(sin(ph.x + t) + 0.5 * sin(0.61 * ph.x - 1.3 * t + uv.x * 7.0),\n"
      "                              cos(ph.y * 0.8 + 0.8 * t) + 0.5 * sin(0.7 * ph.y + 1.1 * t + uv.y * 5.0));\n"
      "  vec3 c = texture(Background, uv + off).rgb;\n"
      "  float caustic = 0.04 * sin(ph.x + ph.y * 0.5 + 2.0 * t);\n"
      "  return vec4(c * (1.0 + caustic), 1.0);\n"
      "}\n");
}

// A pattern picture tiled over the masked area, turned, mirrored and moved
// by "coord_transf" and "offset", tinted and faded by "mix_color".
BuiltInEffectDesc PatternEffect() {
  return MaskedEffect({Var("mix_color", 4, {1, 1, 1, 1}), Tex("Pattern"), Var("scale", 2, {1, 1}),
                       Var("offset", 2), Var("coord_transf", 4, {1, 0, 0, 1})},
                      "vec4 EffectColor(vec2 uv) {\n"
                      "  vec2 t = vec2(uv.x * coord_transf.x + uv.y * coord_transf.z,\n"
                      "                uv.x * coord_transf.y + uv.y * coord_transf.w) + offset;\n"
                      "  vec4 p = texture(Pattern, t) * mix_color;\n"
                      "  return vec4(p.rgb, p.a);\n"
                      "}\n",
                      {"Pattern"});
}

// Water that ripples and catches the light: two layers of the bump map,
// squeezed as water seen at a slant, drifting against each other along
// "Direction2" and turned by "BampTrans" (which also scales their slope),
// plus a swell along "Direction1". The picture beneath is refracted by the
// surface's slope, tinted by "Color", darkened in the troughs by "Shadows"
// and lit where the surface faces the half vector "Vhalf".
BuiltInEffectDesc WaterEffect() {
  return MaskedEffect(
      {Tex("BumpMap"), Var("BampTrans", 4, {0.02f, 0, 0, 0.02f}), Var("Time", 1), Var("Direction1", 2),
       Var("Direction2", 2), Var("Shadows", 1), Var("Color", 3, {1, 1, 1}), Var("Vhalf", 3, {0.447f, 0.894f, 0})},
      "vec4 EffectColor(vec2 uv) {\n"
      "  vec2 p = uv * Scale.xy * vec2(1.0, 2.2);\n"
      "  vec2 drift = Time * Direction2 * 60.0;\n"
      "  vec2 n1 = texture(BumpMap, p + drift).xy * 2.0 - 1.0;\n"
      "  vec2 n2 = texture(BumpMap, p * 1.73 + vec2(0.37, 0.71) - vec2(-drift.y, drift.x) * 1.6).xy * 2.0 - 1.0;\n"
      "  mat2 turn = mat2(BampTrans.x, BampTrans.z, BampTrans.y, BampTrans.w);\n"
      "  vec2 slope = turn * (n1 + 0.7 * n2);\n"
      "  float a = length(BampTrans.xy);\n"
      "  float swell = dot(p, Direction1) * 0.05 + Time * 1.5;\n"
      "  slope += a * 0.6 * normalize(Direction1 + vec2(1e-6)) * sin(swell);\n"
      "  vec3 c = texture(Background, uv + slope * vec2(0.07, 0.035)).rgb;\n"
      "  vec3 n = normalize(vec3(-slope * 14.0, 1.0));\n"
      "  float facing = max(dot(n, normalize(Vhalf)), 0.0);\n"
      "  float spec = pow(facing, 90.0);\n"
      "  float trough = clamp(0.5 - 8.0 * (slope.x + slope.y), 0.0, 1.0);\n"
      "  float lum = dot(c, vec3(0.299, 0.587, 0.114));\n"
      "  c *= Color * (1.0 - Shadows * 0.6 * trough) * (0.9 + 0.25 * facing);\n"
      "  c += vec3(1.0, 0.97, 0.9) * spec * (0.3 + 0.7 * lum);\n"
      "  return vec4(c, 1.0);\n"
      "}\n",
      {"BumpMap"});
}

// A sway: the masked area shifted by "Direction", fully where the mask is
// full and less towards its soft edge, so what sways bends into what stays
// instead of leaving a ghost of itself behind.
BuiltInEffectDesc MoveEffect() {
  return MaskedEffect({Var("Direction", 2)},
                      "vec4 EffectColor(vec2 uv) {\n"
                      "  return vec4(texture(Background, uv + Direction * MaskCoverage(Mask, uv)).rgb, 1.0);\n"
                      "}\n");
}

// A breathing zoom about "center": amplitude.x magnifies, amplitude.y
// shrinks, strongest at the centre and fading out with the distance.
BuiltInEffectDesc ExpandEffect() {
  return MaskedEffect({Var("amplitude", 2), Var("center", 2, {0.5f, 0.5f})},
                      "vec4 EffectColor(vec2 uv) {\n"
                      "  vec2 d = uv - center;\n"
                      "  vec2 q = d * Scale.xy;\n"
                      "  float fall = exp(-dot(q, q) * 14.0);\n"
                      "  float zoom = 1.0 + 2.5 * (amplitude.x - amplitude.y) * fall;\n"
                      "  vec3 c = texture(Background, center + d / max(zoom, 0.2)).rgb;\n"
                      // What comes nearer catches a little more light.
                      "  return vec4(c * (1.0 + 0.6 * (zoom - 1.0)), 1.0);\n"
                      "}\n");
}

// Circular ripples spreading from "center" ("time" running backwards draws
// them in), fading with the distance; crests lighter, troughs darker.
BuiltInEffectDesc RadialWaveEffect() {
  return MaskedEffect({Var("bg_scale_factor", 2, {1, 1}), Var("center", 2, {0.5f, 0.5f}), Var("frequency", 1, {166}),
                       Var("amplitude", 1, {0.0125f}), Var("time", 1)},
                      "vec4 EffectColor(vec2 uv) {\n"
                      "  vec2 d = (uv - center) * bg_scale_factor;\n"
                      "  float r = length(d);\n"
                      "  float phase = r * frequency - time * 6.0;\n"
                      "  float fade = 1.0 / (1.0 + r * 5.0);\n"
                      "  vec2 dir = r > 1e-5 ? d / r : vec2(0.0);\n"
                      "  vec2 off = dir * amplitude * sin(phase) * fade;\n"
                      "  vec3 c = texture(Background, uv + off / bg_scale_factor).rgb;\n"
                      "  float k = clamp(amplitude * 60.0, 0.0, 1.0) * fade;\n"
                      "  float glint = pow(max(cos(phase), 0.0), 8.0);\n"
                      "  return vec4(c * (1.0 + 0.2 * k * cos(phase)) + vec3(0.12) * k * glint, 1.0);\n"
                      "}\n");
}

// A whirl: the picture about the centre ("offset" = -centre) turned by
// "coord_transf" (an ellipse's turn when stretched and tilted). Only the
// core turns whole; towards the rim the turned picture gives way to the
// picture in place, so the eddy never drags in what lies around it (a
// shore, boats). The turned core is wound into a spiral that tightens
// towards the middle, and spiral arms of light and shade turn with it, so
// the eddy reads clearly even on smooth water; the middle sinks darker like
// a funnel. Faded by "mix_color".
BuiltInEffectDesc RotationEffect() {
  return MaskedEffect({Var("coord_transf", 4, {1, 0, 0, 1}), Var("offset", 2, {-0.5f, -0.5f}),
                       Var("mix_color", 4, {1, 1, 1, 1})},
                      "vec4 EffectColor(vec2 uv) {\n"
                      "  vec2 q = (uv + offset) * Scale.xy;\n"
                      "  vec2 w = vec2(q.x * coord_transf.x + q.y * coord_transf.z,\n"
                      "                q.x * coord_transf.y + q.y * coord_transf.w);\n"
                      "  float r = length(q);\n"
                      "  float inner = 1.0 - smoothstep(0.0, 0.3, r);\n"
                      "  float twist = 2.4 * inner * inner;\n"
                      "  vec2 wound = mat2(cos(twist), sin(twist), -sin(twist), cos(twist)) * w;\n"
                      "  vec2 p = mix(q, wound, inner * inner);\n"
                      "  vec4 c = texture(Background, p / Scale.xy - offset) * mix_color;\n"
                      "  float a = atan(w.y, w.x + 1e-6);\n"
                      "  float arms = sin(3.0 * a + 30.0 * r - 6.0 * twist);\n"
                      "  float ring = smoothstep(0.0, 0.04, r);\n"
                      "  float shade = 1.0 + 0.3 * arms * inner * ring - 0.3 * (1.0 - smoothstep(0.0, 0.1, r));\n"
                      "  vec3 foam = vec3(0.85, 0.9, 0.95) * pow(max(arms, 0.0), 3.0) * inner * ring * 0.2;\n"
                      "  return vec4(c.rgb * shade + foam, mix_color.a);\n"
                      "}\n");
}

// A bending sway about "Center" (the foot of whatever sways): everything
// above the centre's height leans sideways by "Angle", more the higher it
// is, and "Bend" curves the lean (the tops swing further than the trunks).
// The picture is mirrored at its edges, so nothing smears in from outside.
BuiltInEffectDesc BendEffect() {
  return MaskedEffect({Var("Center", 2, {0.5f, 0.5f}), Var("Angle", 1), Var("Bend", 1)},
                      "vec4 EffectColor(vec2 uv) {\n"
                      "  vec2 q = (uv - Center) * Scale.xy;\n"
                      "  float h = max(-q.y, 0.0);\n"
                      "  float lean = tan(clamp(Angle, -1.2, 1.2)) * h * (1.0 + Bend * h);\n"
                      "  return vec4(texture(Background, uv - vec2(lean / Scale.x, 0.0)).rgb, 1.0);\n"
                      "}\n",
                      {}, true);
}

}  // namespace lumen
