#!/usr/bin/env python3
"""Writes the plug-in's 128x128 icon, sound-wave bars on a rounded square, as a PNG file."""
import math
import struct
import sys
import zlib

Size = 128
Background = (28, 46, 84)
Bar = (120, 214, 255)
# Bar heights in pixels, left to right: a short burst of speech.
Heights = [18, 34, 58, 84, 66, 96, 52, 74, 40, 24]
BarWidth = 7
BarGap = 3


def Inside(X, Y, Radius=22):
	"""Whether the pixel lies inside the rounded square that fills the icon."""
	Nearest = lambda V: min(max(V, Radius), Size - 1 - Radius)
	return math.hypot(X - Nearest(X), Y - Nearest(Y)) <= Radius


def Pixel(X, Y):
	if not Inside(X, Y):
		return (0, 0, 0, 0)
	Left = (Size - len(Heights) * (BarWidth + BarGap) + BarGap) // 2
	Column, Offset = divmod(X - Left, BarWidth + BarGap)
	if 0 <= Column < len(Heights) and Offset < BarWidth and abs(Y - Size / 2) < Heights[Column] / 2:
		return Bar + (255,)
	return Background + (255,)


def Chunk(Kind, Data):
	return struct.pack(">I", len(Data)) + Kind + Data + struct.pack(">I", zlib.crc32(Kind + Data))


def WritePng(Path):
	Rows = b"".join(b"\x00" + bytes(Channel for X in range(Size) for Channel in Pixel(X, Y)) for Y in range(Size))
	Header = struct.pack(">IIBBBBB", Size, Size, 8, 6, 0, 0, 0)
	with open(Path, "wb") as File:
		File.write(b"\x89PNG\r\n\x1a\n" + Chunk(b"IHDR", Header) + Chunk(b"IDAT", zlib.compress(Rows, 9)) + Chunk(b"IEND", b""))


if __name__ == "__main__":
	WritePng(sys.argv[1])
