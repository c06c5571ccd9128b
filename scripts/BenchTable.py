"""Prints the table of scripts/bench.sh from the benchmarks' outputs in the folder given."""
import json
import re
import sys
from pathlib import Path

Folder = Path(sys.argv[1])


def LoadBenchmarks(Name):
    Results = {}
    for Entry in json.loads((Folder / Name).read_text())["benchmarks"]:
        if Entry.get("run_type", "iteration") == "iteration":
            Results[Entry["run_name"]] = Entry
    return Results


def Find(Results, Prefix):
    for Name, Entry in Results.items():
        if Name.startswith(Prefix):
            return Entry
    raise KeyError(Prefix)


def Milliseconds(Entry):
    Scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[Entry["time_unit"]]
    return Entry["real_time"] * Scale


Http = LoadBenchmarks("http.json")
Server = LoadBenchmarks("server.json")
Microphone = LoadBenchmarks("microphone.json")
Tick = (Folder / "tick.txt").read_text()
Peak = re.search(r"Peak: ([\d.]+) MB above the ([\d.]+) MB body \(([\d.]+)x\); RapidJSON DOM: ([\d.]+) MB \(([\d.]+)x\)", (Folder / "http.txt").read_text())


def TickFigure(Label):
    """The case's longest task as "worst (median)", wall time then the game thread's CPU time in it."""
    Match = re.search(re.escape(Label) + r"\s+median\s+([\d.]+) ms, worst\s+([\d.]+) ms.*\n\s+CPU median\s+([\d.]+) ms, worst's CPU\s+([\d.]+) ms", Tick)
    Median, Worst, CpuMedian, CpuWorst = (float(Group) for Group in Match.groups())
    return "%.3f ms worst (median %.3f); CPU %.3f ms (median %.3f)" % (Worst, Median, CpuWorst, CpuMedian)


Rows = []
for Megabytes in (1, 10, 32):
    Stack = Find(Http, "BM_SynthesisAnswerThroughTheStack/%d/" % Megabytes)
    RapidJson = Milliseconds(Find(Http, "BM_RapidJsonParse/%d" % Megabytes))
    Rows.append(("Longest game-thread task completing a %d MB synthesis answer" % Megabytes, TickFigure("completion of a %d MB synthesis answer" % Megabytes),
                 "< 1 ms", "whole stack: %.3f ms, CPU %.3f ms; RapidJSON DOM parse of the same bytes: %.2f ms" % (Stack["LongestGameThreadTaskMs"], Stack["LongestTaskCpuMs"], RapidJson)))
Rows.append(("Peak memory above the body while a 10 MB answer becomes a record", "%.2fx (%s MB)" % (float(Peak.group(3)), Peak.group(1)),
             "<= 3x", "RapidJSON DOM of the same bytes: %.2fx (%s MB)" % (float(Peak.group(5)), Peak.group(4))))
Delegate = Find(Http, "BM_LastByteToDelegate/1/")
Curl = Find(Http, "BM_LastByteToPlainLibcurl/1/")
Rows.append(("Answer's last byte to its delegate, 1 MB", "%.2f ms mean, %.2f ms worst" % (Delegate["MeanMs"], Delegate["WorstMs"]), "< 5 ms",
             "plain libcurl, last byte to curl_easy_perform's return: %.2f ms mean" % Curl["MeanMs"]))
for Label, What in (("its ticks while the audio streams", "Longest game-thread task of a streaming tick, recognition frame out"),
                    ("streaming synthesis, 200 KB audio message in", "Longest game-thread task of a streaming tick, 200 KB synthesis message in")):
    Rows.append((What, TickFigure(Label), "< 0.2 ms", ""))
# The per-request counters are rates inverted: seconds per request.
Rows.append(("Small recognition round trip through the stack", "%.0f us" % (Find(Http, "BM_RoundTripsThroughTheStack")["PerRequestUs"] * 1e6), "",
             "plain libcurl loop: %.0f us" % (Find(Http, "BM_RoundTripsThroughPlainLibcurl")["PerRequestUs"] * 1e6)))
Small = Find(Server, "Recognition/SmallRequests/clients:1/")
Direct = Find(Server, "Recognition/RealTimeFactor")
Rows.append(("vocalith-server: small recognition, 1 client, mean", "%.1f ms" % Small["mean_ms"], "",
             "the recognizer called directly: real-time factor %.3f (%.0f ms for a ten-word sentence)" % (Direct["rtf"], Milliseconds(Direct))))

Analysis = Find(Microphone, "BM_PollAnalysis")
Session = Find(Microphone, "BM_SessionEndingOnSilence")
Rows.append(("Game-thread cost of a poll's level and voice detection (50 ms of audio)", "%.4f ms" % Milliseconds(Analysis), "< 0.1 ms",
             "the whole poll, frames out included: %.3f ms worst" % Session["LongestPollMs"]))
Rows.append(("End of speech to the session's end, ending on silence", "%.0f ms median, %.0f ms worst" % (Session["SpeechEndToSessionEndMedianMs"], Session["SpeechEndToSessionEndWorstMs"]),
             "<= %.0f ms" % (Session["TrailingSilenceMs"] + 50), "trailing silence %.0f ms plus one 50 ms poll" % Session["TrailingSilenceMs"]))

Headers = ("Figure", "Measured", "Goal", "Reference (same run)")
Widths = [max(len(Row[Index]) for Row in Rows + [Headers]) for Index in range(4)]
for Row in [Headers, tuple("-" * Width for Width in Widths)] + Rows:
    print("  ".join(Cell.ljust(Width) for Cell, Width in zip(Row, Widths)).rstrip())
