#!/usr/bin/env python3
"""Trains the lip-sync analyzer's network on the frames vocalith-lipsync-features wrote and writes
it as Source/VocalithAudio/Private/VocalithLipSyncModel.h.

The network: the analyzer's features, standardized, into one hidden layer of rectified units, then a
softmax over the fifteen visemes (cross-entropy against the phone's viseme) and the mouth's opening
(a logistic unit, squared error against the phone's openness). Only frames not held out train it;
the held-out frames' figures are printed so that what the benchmark reports can be checked. With
--unheard-voice, a second network is trained without that voice's frames and its figures on the
voice's held-out frames are printed: how the analysis does on a voice it never heard (it is not
written out).

    build/bin/vocalith-lipsync-features /tmp/lipsync.bin
    python3 Benchmarks/LipSync/TrainLipSyncModel.py /tmp/lipsync.bin
"""

import argparse
import pathlib

import numpy

VISEMES = 15
# silence; PP; FF; aa; oh/ou; E/ih; other consonants, as the benchmark groups the visemes.
GROUP_OF_VISEME = numpy.array([0, 1, 2, 6, 6, 6, 6, 6, 6, 6, 3, 5, 5, 4, 4])
OUTPUT = pathlib.Path(__file__).resolve().parents[2] / "Source/VocalithAudio/Private/VocalithLipSyncModel.h"


def read_frames(path):
    raw = pathlib.Path(path).read_bytes()
    feature_count = int(numpy.frombuffer(raw[:4], dtype="<i4")[0])
    rows = numpy.frombuffer(raw[4:], dtype="<f4").reshape(-1, feature_count + 4)
    return rows[:, :feature_count].astype(numpy.float64), rows[:, feature_count].astype(int), rows[:, feature_count + 1], rows[:, feature_count + 2] > 0.5, rows[:, feature_count + 3].astype(int)


def forward(params, x):
    hidden = numpy.maximum(x @ params["w1"] + params["b1"], 0.0)
    out = hidden @ params["w2"] + params["b2"]
    scores = out[:, :VISEMES]
    scores = numpy.exp(scores - scores.max(axis=1, keepdims=True))
    probabilities = scores / scores.sum(axis=1, keepdims=True)
    opening = 1.0 / (1.0 + numpy.exp(-out[:, VISEMES]))
    return hidden, probabilities, opening


def figures(params, x, visemes, openness):
    _, probabilities, opening = forward(params, x)
    groups = numpy.zeros((len(x), 7))
    for viseme in range(VISEMES):
        groups[:, GROUP_OF_VISEME[viseme]] += probabilities[:, viseme]
    agreement = numpy.mean(groups.argmax(axis=1) == GROUP_OF_VISEME[visemes])
    correlation = numpy.corrcoef(opening, openness)[0, 1]
    return agreement, correlation


def train(x, visemes, openness, hidden_count, epochs, seed):
    rng = numpy.random.default_rng(seed)
    inputs = x.shape[1]
    params = {
        "w1": rng.normal(0.0, numpy.sqrt(2.0 / inputs), (inputs, hidden_count)),
        "b1": numpy.zeros(hidden_count),
        "w2": rng.normal(0.0, numpy.sqrt(1.0 / hidden_count), (hidden_count, VISEMES + 1)),
        "b2": numpy.zeros(VISEMES + 1),
    }
    # Rare visemes count for a little more than their share, so that silence and vowels do not win all.
    counts = numpy.bincount(visemes, minlength=VISEMES).astype(float)
    class_weight = numpy.clip(counts.sum() / (VISEMES * numpy.maximum(counts, 1.0)), 0.3, 3.0) ** 0.25
    moments = {name: (numpy.zeros_like(value), numpy.zeros_like(value)) for name, value in params.items()}
    step, batch, decay = 0, 256, 1e-4
    for epoch in range(epochs):
        rate = 2e-3 * (0.5 ** (epoch // max(1, epochs // 4)))
        order = rng.permutation(len(x))
        for first in range(0, len(x), batch):
            chosen = order[first:first + batch]
            xb, vb, ob = x[chosen], visemes[chosen], openness[chosen]
            hidden, probabilities, opening = forward(params, xb)
            weight = class_weight[vb][:, None]
            d_out = numpy.zeros((len(xb), VISEMES + 1))
            d_out[:, :VISEMES] = probabilities * weight
            d_out[numpy.arange(len(xb)), vb] -= weight[:, 0]
            d_out[:, VISEMES] = 4.0 * (opening - ob) * opening * (1.0 - opening)
            d_out /= len(xb)
            grads = {"w2": hidden.T @ d_out + decay * params["w2"], "b2": d_out.sum(axis=0)}
            d_hidden = (d_out @ params["w2"].T) * (hidden > 0.0)
            grads["w1"] = xb.T @ d_hidden + decay * params["w1"]
            grads["b1"] = d_hidden.sum(axis=0)
            step += 1
            for name, grad in grads.items():
                first_moment, second_moment = moments[name]
                first_moment *= 0.9
                first_moment += 0.1 * grad
                second_moment *= 0.999
                second_moment += 0.001 * grad * grad
                params[name] -= rate * (first_moment / (1 - 0.9 ** step)) / (numpy.sqrt(second_moment / (1 - 0.999 ** step)) + 1e-8)
    return params


def literal(value):
    text = "%.7g" % value
    if "." not in text and "e" not in text and "n" not in text:
        text += ".0"
    return text + "f"


def table(name, values):
    values = numpy.asarray(values, dtype=numpy.float64).ravel()
    lines = []
    for first in range(0, len(values), 8):
        lines.append("\t" + ", ".join(literal(value) for value in values[first:first + 8]) + ",")
    return "inline constexpr float %s[] = {\n%s\n};\n" % (name, "\n".join(lines))


def write_header(mean, scale, params, summary):
    inputs, hidden_count = params["w1"].shape
    text = [
        "// Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE.",
        "",
        "// Generated by Benchmarks/LipSync/TrainLipSyncModel.py from the frames of",
        "// vocalith-lipsync-features; do not edit. %s" % summary,
        "",
        "#pragma once",
        "",
        "// clang-format off",
        "namespace VocalithLipSyncModel",
        "{",
        "inline constexpr int32 InputCount = %d;" % inputs,
        "inline constexpr int32 HiddenCount = %d;" % hidden_count,
        "inline constexpr int32 OutputCount = %d;" % (VISEMES + 1),
        "/** Each input is read as (Feature - InputMean) * InputScale. */",
        table("InputMean", mean),
        table("InputScale", scale),
        "/** HiddenCount rows of InputCount weights. */",
        table("HiddenWeights", params["w1"].T),
        table("HiddenBias", params["b1"]),
        "/** OutputCount rows of HiddenCount weights: the visemes' scores, then the opening's. */",
        table("OutputWeights", params["w2"].T),
        table("OutputBias", params["b2"]),
        "} // namespace VocalithLipSyncModel",
        "// clang-format on",
        "",
    ]
    OUTPUT.write_text("\n".join(text))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("frames")
    parser.add_argument("--hidden", type=int, default=32)
    parser.add_argument("--epochs", type=int, default=24)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--unheard-voice", type=int, help="the corpus's index of a voice to leave out of a second, checking network")
    arguments = parser.parse_args()
    x, visemes, openness, held_out, voices = read_frames(arguments.frames)
    mean = x[~held_out].mean(axis=0)
    scale = 1.0 / numpy.maximum(x[~held_out].std(axis=0), 1e-3)
    standard = (x - mean) * scale
    params = train(standard[~held_out], visemes[~held_out], openness[~held_out], arguments.hidden, arguments.epochs, arguments.seed)
    trained = figures(params, standard[~held_out], visemes[~held_out], openness[~held_out])
    kept = figures(params, standard[held_out], visemes[held_out], openness[held_out])
    summary = "Trained on %d frames; held-out %d frames: groups %.1f %%, opening r %.2f." % ((~held_out).sum(), held_out.sum(), 100 * kept[0], kept[1])
    print("training frames: groups %.1f %%, opening r %.2f" % (100 * trained[0], trained[1]))
    print(summary)
    write_header(mean, scale, params, summary)
    if arguments.unheard_voice is not None:
        heard = ~held_out & (voices != arguments.unheard_voice)
        judged = held_out & (voices == arguments.unheard_voice)
        check = train(standard[heard], visemes[heard], openness[heard], arguments.hidden, arguments.epochs, arguments.seed)
        unheard = figures(check, standard[judged], visemes[judged], openness[judged])
        print("voice %d left out of training, on its held-out frames: groups %.1f %%, opening r %.2f" % (arguments.unheard_voice, 100 * unheard[0], unheard[1]))


if __name__ == "__main__":
    main()
