#!/usr/bin/env python3
"""Fetches a Whisper model by name from the Hugging Face hub and installs it for vocalith-server.

Usage: vocalith-fetch-asr.py MODEL_DIR MODEL...   (MODEL as whisper-tiny, or openai/whisper-tiny)

The hub's safetensors weights are written out as the two ONNX graphs sherpa-onnx's Whisper
recognizer runs: an encoder from log-mel frames to each decoder layer's cross-attention keys and
values, and a decoder stepping tokens over a self-attention cache. The graphs are built here from
the weights alone. The installed model is MODEL_DIR/asr/NAME/: encoder.onnx, decoder.onnx,
tokens.txt (each text token's bytes in base64 with its id), SHA256SUMS, by which the server
tells a partial or corrupt installation, and VERSION, which build of the graphs it is. The folder
appears whole or not at all. huggingface_hub keeps its own download cache, so a second fetch
needs no network.
"""

import base64
import hashlib
import json
import os
import shutil
import struct
import sys
import tempfile

import numpy as np

InstalledFiles = ("encoder.onnx", "decoder.onnx", "tokens.txt")
HubFiles = ("config.json", "model.safetensors", "vocab.json", "added_tokens.json", "generation_config.json")
Opset = 17
# Written to VERSION: scripts/setup.sh fetches a model built by an older version again.
GraphsVersion = 2


def Repository(Name):
	return Name if "/" in Name else f"openai/{Name}"


def InstalledName(Name):
	return Name.split("/")[-1]


def Download(Name, FileName):
	from huggingface_hub import hf_hub_download

	if not sys.stderr.isatty():
		print(f"vocalith-fetch-asr: fetching {Repository(Name)}/{FileName}", file=sys.stderr, flush=True)
	return hf_hub_download(Repository(Name), FileName)


def ReadSafetensors(Path):
	Kinds = {"F32": np.float32, "F16": np.float16, "BF16": None}
	with open(Path, "rb") as File:
		HeaderSize = struct.unpack("<Q", File.read(8))[0]
		Header = json.loads(File.read(HeaderSize))
		Data = File.read()
	Tensors = {}
	for Key, Entry in Header.items():
		if Key == "__metadata__":
			continue
		Begin, End = Entry["data_offsets"]
		Kind = Kinds[Entry["dtype"]]
		if Kind is None:
			Raw = np.frombuffer(Data[Begin:End], dtype=np.uint16).astype(np.uint32) << 16
			Tensor = Raw.view(np.float32)
		else:
			Tensor = np.frombuffer(Data[Begin:End], dtype=Kind).astype(np.float32)
		Tensors[Key.removeprefix("model.")] = Tensor.reshape(Entry["shape"])
	return Tensors


class FGraph:
	"""A small builder over onnx.helper: each call adds one node and returns its output's name."""

	def __init__(self, Weights):
		self.Weights = Weights
		self.Nodes = []
		self.Initializers = []
		self.Count = 0

	def Name(self, Prefix):
		self.Count += 1
		return f"{Prefix}_{self.Count}"

	def Constant(self, Value, Prefix="c"):
		from onnx import numpy_helper

		Name = self.Name(Prefix)
		self.Initializers.append(numpy_helper.from_array(np.asarray(Value), Name))
		return Name

	def Op(self, Kind, Inputs, **Attributes):
		from onnx import helper

		Output = self.Name(Kind)
		self.Nodes.append(helper.make_node(Kind, Inputs, [Output], **Attributes))
		return Output

	def Linear(self, X, Prefix, bBias=True):
		# The hub stores (out, in); MatMul wants (in, out).
		Y = self.Op("MatMul", [X, self.Constant(self.Weights[f"{Prefix}.weight"].T.copy())])
		if bBias and f"{Prefix}.bias" in self.Weights:
			Y = self.Op("Add", [Y, self.Constant(self.Weights[f"{Prefix}.bias"])])
		return Y

	def QuantizedMatMul(self, X, Weight):
		"""X times Weight (in, out) in 8 bits: the weight per output column, X as it comes."""
		from onnx import helper

		Scale = np.maximum(np.abs(Weight).max(axis=0), 1e-8) / 127.0
		Quantized = np.clip(np.round(Weight / Scale), -127, 127).astype(np.int8)
		Names = [self.Name("xq"), self.Name("xs"), self.Name("xz")]
		self.Nodes.append(helper.make_node("DynamicQuantizeLinear", [X], Names))
		Product = self.Op("MatMulInteger", [Names[0], self.Constant(Quantized), Names[2]])
		Scales = self.Op("Mul", [Names[1], self.Constant(Scale.astype(np.float32))])
		return self.Op("Mul", [self.Op("Cast", [Product], to=1), Scales])

	def LayerNorm(self, X, Prefix):
		W = self.Constant(self.Weights[f"{Prefix}.weight"])
		B = self.Constant(self.Weights[f"{Prefix}.bias"])
		return self.Op("LayerNormalization", [X, W, B], axis=-1, epsilon=1e-5)

	def Gelu(self, X):
		Scaled = self.Op("Div", [X, self.Constant(np.float32(np.sqrt(2.0)))])
		Erf = self.Op("Add", [self.Op("Erf", [Scaled]), self.Constant(np.float32(1.0))])
		return self.Op("Mul", [self.Op("Mul", [X, Erf]), self.Constant(np.float32(0.5))])

	def Heads(self, X, HeadCount):
		# (1, T, D) to (1, H, T, D / H)
		Split = self.Op("Reshape", [X, self.Constant(np.array([0, 0, HeadCount, -1], np.int64))])
		return self.Op("Transpose", [Split], perm=[0, 2, 1, 3])

	def Attention(self, Q, K, V, HeadCount, Mask=None):
		Width = self.Weights["decoder.embed_tokens.weight"].shape[1] // HeadCount
		Qh = self.Op("Mul", [self.Heads(Q, HeadCount), self.Constant(np.float32(Width**-0.5))])
		Kt = self.Op("Transpose", [self.Heads(K, HeadCount)], perm=[0, 1, 3, 2])
		Scores = self.Op("MatMul", [Qh, Kt])
		if Mask is not None:
			Scores = self.Op("Add", [Scores, Mask])
		Mixed = self.Op("MatMul", [self.Op("Softmax", [Scores], axis=-1), self.Heads(V, HeadCount)])
		Joined = self.Op("Transpose", [Mixed], perm=[0, 2, 1, 3])
		return self.Op("Reshape", [Joined, self.Constant(np.array([0, 0, -1], np.int64))])

	def Mlp(self, X, Prefix):
		Hidden = self.Gelu(self.Linear(self.LayerNorm(X, f"{Prefix}.final_layer_norm"), f"{Prefix}.fc1"))
		return self.Op("Add", [X, self.Linear(Hidden, f"{Prefix}.fc2")])

	def Model(self, Inputs, Outputs, Metadata):
		import onnx
		from onnx import helper

		Graph = helper.make_graph(self.Nodes, "whisper", Inputs, Outputs, self.Initializers)
		Model = helper.make_model(Graph, opset_imports=[helper.make_opsetid("", Opset)])
		Model.ir_version = 8
		for Key, Value in Metadata.items():
			Entry = Model.metadata_props.add()
			Entry.key, Entry.value = Key, str(Value)
		onnx.checker.check_model(Model)
		return Model


def BuildEncoder(Weights, Config, Metadata):
	from onnx import TensorProto, helper

	G = FGraph(Weights)
	Heads = Config["encoder_attention_heads"]
	X = G.Op("Conv", ["mel", G.Constant(Weights["encoder.conv1.weight"]), G.Constant(Weights["encoder.conv1.bias"])], pads=[1, 1])
	X = G.Gelu(X)
	X = G.Op("Conv", [X, G.Constant(Weights["encoder.conv2.weight"]), G.Constant(Weights["encoder.conv2.bias"])], pads=[1, 1], strides=[2])
	X = G.Op("Transpose", [G.Gelu(X)], perm=[0, 2, 1])
	# sherpa-onnx pads shorter clips less than 30 s, so the positions follow the frames given.
	Frames = G.Op("Slice", [G.Op("Shape", [X]), G.Constant(np.array([1], np.int64)), G.Constant(np.array([2], np.int64))])
	Positions = G.Op("Slice", [G.Constant(Weights["encoder.embed_positions.weight"]), G.Constant(np.array([0], np.int64)), Frames])
	X = G.Op("Add", [X, Positions])
	for Layer in range(Config["encoder_layers"]):
		Prefix = f"encoder.layers.{Layer}"
		H = G.LayerNorm(X, f"{Prefix}.self_attn_layer_norm")
		Q = G.Linear(H, f"{Prefix}.self_attn.q_proj")
		K = G.Linear(H, f"{Prefix}.self_attn.k_proj", bBias=False)
		V = G.Linear(H, f"{Prefix}.self_attn.v_proj")
		X = G.Op("Add", [X, G.Linear(G.Attention(Q, K, V, Heads), f"{Prefix}.self_attn.out_proj")])
		X = G.Mlp(X, Prefix)
	X = G.LayerNorm(X, "encoder.layer_norm")
	CrossK, CrossV = [], []
	Zero = G.Constant(np.array([0], np.int64))
	for Layer in range(Config["decoder_layers"]):
		Prefix = f"decoder.layers.{Layer}.encoder_attn"
		CrossK.append(G.Op("Unsqueeze", [G.Linear(X, f"{Prefix}.k_proj", bBias=False), Zero]))
		CrossV.append(G.Op("Unsqueeze", [G.Linear(X, f"{Prefix}.v_proj"), Zero]))
	G.Nodes.append(helper.make_node("Concat", CrossK, ["n_layer_cross_k"], axis=0))
	G.Nodes.append(helper.make_node("Concat", CrossV, ["n_layer_cross_v"], axis=0))
	Inputs = [helper.make_tensor_value_info("mel", TensorProto.FLOAT, [1, Config["num_mel_bins"], "T"])]
	Cross = [Config["decoder_layers"], 1, "audio", Config["d_model"]]
	Outputs = [helper.make_tensor_value_info(Name, TensorProto.FLOAT, Cross) for Name in ("n_layer_cross_k", "n_layer_cross_v")]
	return G.Model(Inputs, Outputs, Metadata)


def BuildDecoder(Weights, Config):
	from onnx import TensorProto, helper

	G = FGraph(Weights)
	Heads = Config["decoder_attention_heads"]
	Context = Config["max_target_positions"]
	Zero = G.Constant(np.array([0], np.int64))
	One = G.Constant(np.array([1], np.int64))
	Count = G.Op("Slice", [G.Op("Shape", ["tokens"]), One, G.Constant(np.array([2], np.int64))])
	End = G.Op("Add", ["offset", Count])
	# One table both embeds the tokens and scores the next one.
	Table = G.Constant(Weights["decoder.embed_tokens.weight"])
	Embedded = G.Op("Gather", [Table, "tokens"], axis=0)
	Positions = G.Op("Slice", [G.Constant(Weights["decoder.embed_positions.weight"]), "offset", End])
	X = G.Op("Add", [Embedded, Positions])
	# A token at position p sees the cache up to p and nothing after it.
	Rows = G.Op("Unsqueeze", [G.Op("Range", [G.Op("Squeeze", ["offset"]), G.Op("Squeeze", [End]), G.Constant(np.int64(1))]), One])
	Columns = G.Op("Unsqueeze", [G.Op("Range", [G.Constant(np.int64(0)), G.Op("Squeeze", [End]), G.Constant(np.int64(1))]), Zero])
	Future = G.Op("Greater", [Columns, Rows])
	Mask = G.Op("Where", [Future, G.Constant(np.float32(-1e9)), G.Constant(np.float32(0.0))])
	SelfK, SelfV = [], []
	Axis1 = G.Constant(np.array([1], np.int64))
	Full = G.Constant(np.array([Context], np.int64))
	for Layer in range(Config["decoder_layers"]):
		Prefix = f"decoder.layers.{Layer}"
		LayerIndex = G.Constant(np.int64(Layer))
		H = G.LayerNorm(X, f"{Prefix}.self_attn_layer_norm")
		Q = G.Linear(H, f"{Prefix}.self_attn.q_proj")
		Caches = []
		for CacheName, NewValues in (("in_n_layer_self_k_cache", G.Linear(H, f"{Prefix}.self_attn.k_proj", bBias=False)), ("in_n_layer_self_v_cache", G.Linear(H, f"{Prefix}.self_attn.v_proj"))):
			Cache = G.Op("Gather", [CacheName, LayerIndex], axis=0)
			Before = G.Op("Slice", [Cache, Zero, "offset", Axis1])
			After = G.Op("Slice", [Cache, End, Full, Axis1])
			Caches.append(G.Op("Concat", [Before, NewValues, After], axis=1))
		SelfK.append(G.Op("Unsqueeze", [Caches[0], Zero]))
		SelfV.append(G.Op("Unsqueeze", [Caches[1], Zero]))
		Keys = G.Op("Slice", [Caches[0], Zero, End, Axis1])
		Values = G.Op("Slice", [Caches[1], Zero, End, Axis1])
		X = G.Op("Add", [X, G.Linear(G.Attention(Q, Keys, Values, Heads, Mask), f"{Prefix}.self_attn.out_proj")])
		H = G.LayerNorm(X, f"{Prefix}.encoder_attn_layer_norm")
		Q = G.Linear(H, f"{Prefix}.encoder_attn.q_proj")
		CrossK = G.Op("Gather", ["n_layer_cross_k", LayerIndex], axis=0)
		CrossV = G.Op("Gather", ["n_layer_cross_v", LayerIndex], axis=0)
		X = G.Op("Add", [X, G.Linear(G.Attention(Q, CrossK, CrossV, Heads), f"{Prefix}.encoder_attn.out_proj")])
		X = G.Mlp(X, Prefix)
	X = G.LayerNorm(X, "decoder.layer_norm")
	States = G.Op("Reshape", [X, G.Constant(np.array([-1, Config["d_model"]], np.int64))])
	# Scoring reads the whole table for each token: in 8 bits it reads a quarter of it. The state's
	# dimensions are first brought to one range (the last layer norm's scale and shift set each
	# one's), so that the state's 8 bits are not spent on a few large ones.
	Spread = (np.abs(Weights["decoder.layer_norm.weight"]) + np.abs(Weights["decoder.layer_norm.bias"]) + 1e-3).astype(np.float32)
	Even = G.Op("Div", [States, G.Constant(Spread)])
	Scores = G.QuantizedMatMul(Even, (Weights["decoder.embed_tokens.weight"].T * Spread[:, None]).astype(np.float32))
	G.Nodes.append(helper.make_node("Unsqueeze", [Scores, Zero], ["logits"]))
	G.Nodes.append(helper.make_node("Concat", SelfK, ["out_n_layer_self_k_cache"], axis=0))
	G.Nodes.append(helper.make_node("Concat", SelfV, ["out_n_layer_self_v_cache"], axis=0))
	State = Config["d_model"]
	Cache = [Config["decoder_layers"], 1, Context, State]
	Inputs = [
		helper.make_tensor_value_info("tokens", TensorProto.INT64, [1, "n"]),
		helper.make_tensor_value_info("in_n_layer_self_k_cache", TensorProto.FLOAT, Cache),
		helper.make_tensor_value_info("in_n_layer_self_v_cache", TensorProto.FLOAT, Cache),
		helper.make_tensor_value_info("n_layer_cross_k", TensorProto.FLOAT, [Config["decoder_layers"], 1, "audio", State]),
		helper.make_tensor_value_info("n_layer_cross_v", TensorProto.FLOAT, [Config["decoder_layers"], 1, "audio", State]),
		helper.make_tensor_value_info("offset", TensorProto.INT64, [1]),
	]
	Outputs = [
		helper.make_tensor_value_info("logits", TensorProto.FLOAT, [1, "n", Config["vocab_size"]]),
		helper.make_tensor_value_info("out_n_layer_self_k_cache", TensorProto.FLOAT, Cache),
		helper.make_tensor_value_info("out_n_layer_self_v_cache", TensorProto.FLOAT, Cache),
	]
	return G.Model(Inputs, Outputs, {})


def ByteDecoder():
	# GPT-2's table of printable stand-ins for the 256 byte values, turned around.
	Printable = list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) + list(range(ord("®"), ord("ÿ") + 1))
	Codes = Printable[:]
	Next = 0
	for Byte in range(256):
		if Byte not in Printable:
			Printable.append(Byte)
			Codes.append(256 + Next)
			Next += 1
	return {chr(Code): Byte for Byte, Code in zip(Printable, Codes)}


def WriteTokens(Vocabulary, FirstSpecial, Path):
	# Only text tokens: the recognizer leaves out of its text whatever tokens.txt does not hold.
	Bytes = ByteDecoder()
	with open(Path, "w", encoding="ascii") as File:
		for Token, Id in sorted(Vocabulary.items(), key=lambda Item: Item[1]):
			if Id >= FirstSpecial:
				continue
			Raw = bytes(Bytes[Char] for Char in Token)
			File.write(f"{base64.b64encode(Raw).decode('ascii')} {Id}\n")


def Metadata(Name, Config, Generation, Added):
	Languages = json.loads(Generation["lang_to_id"].replace("'", '"')) if isinstance(Generation["lang_to_id"], str) else Generation["lang_to_id"]
	Ordered = sorted(Languages.items(), key=lambda Item: Item[1])
	Sot = Added["<|startoftranscript|>"]
	Multilingual = bool(Generation.get("is_multilingual", len(Ordered) > 0))
	Sequence = [Sot, Ordered[0][1], Generation["task_to_id"]["transcribe"]] if Multilingual else [Sot]
	return {
		"model_type": f"whisper-{InstalledName(Name).removeprefix('whisper-')}",
		"comment": f"built by vocalith-fetch-asr from {Repository(Name)}",
		"n_mels": Config["num_mel_bins"],
		"n_audio_ctx": Config["max_source_positions"],
		"n_audio_state": Config["d_model"],
		"n_audio_head": Config["encoder_attention_heads"],
		"n_audio_layer": Config["encoder_layers"],
		"n_vocab": Config["vocab_size"],
		"n_text_ctx": Config["max_target_positions"],
		"n_text_state": Config["d_model"],
		"n_text_head": Config["decoder_attention_heads"],
		"n_text_layer": Config["decoder_layers"],
		"sot": Sot,
		"sot_index": 0,
		"eot": Added["<|endoftext|>"],
		"blank_id": 220,
		"is_multilingual": int(Multilingual),
		"no_speech": Added.get("<|nospeech|>", Added.get("<|nocaptions|>", 0)),
		"non_speech_tokens": "",
		"transcribe": Generation["task_to_id"]["transcribe"] if Multilingual else 0,
		"translate": Generation["task_to_id"]["translate"] if Multilingual else 0,
		"sot_prev": Added["<|startofprev|>"],
		"sot_lm": Added.get("<|startoflm|>", 0),
		"no_timestamps": Added["<|notimestamps|>"],
		"sot_sequence": ",".join(str(Token) for Token in Sequence),
		"all_language_tokens": ",".join(str(Id) for _, Id in Ordered),
		"all_language_codes": ",".join(Code.strip("<|>") for Code, _ in Ordered),
	}


def Install(ModelDir, Name):
	import onnx

	Paths = {File: Download(Name, File) for File in HubFiles}
	Config = json.load(open(Paths["config.json"]))
	Vocabulary = json.load(open(Paths["vocab.json"]))
	# The special tokens are spread over both files.
	Added = {**Vocabulary, **json.load(open(Paths["added_tokens.json"]))}
	Generation = json.load(open(Paths["generation_config.json"]))
	Weights = ReadSafetensors(Paths["model.safetensors"])
	Target = os.path.join(ModelDir, "asr", InstalledName(Name))
	os.makedirs(os.path.dirname(Target), exist_ok=True)
	Staging = tempfile.mkdtemp(prefix=f".{InstalledName(Name)}.", dir=os.path.dirname(Target))
	try:
		onnx.save(BuildEncoder(Weights, Config, Metadata(Name, Config, Generation, Added)), os.path.join(Staging, "encoder.onnx"))
		onnx.save(BuildDecoder(Weights, Config), os.path.join(Staging, "decoder.onnx"))
		WriteTokens(Vocabulary, Added["<|endoftext|>"], os.path.join(Staging, "tokens.txt"))
		with open(os.path.join(Staging, "VERSION"), "w") as Version:
			Version.write(f"{GraphsVersion}\n")
		with open(os.path.join(Staging, "SHA256SUMS"), "w") as Sums:
			for File in InstalledFiles:
				with open(os.path.join(Staging, File), "rb") as Content:
					Sums.write(f"{hashlib.sha256(Content.read()).hexdigest()}  {File}\n")
		os.chmod(Staging, 0o755)
		shutil.rmtree(Target, ignore_errors=True)
		os.rename(Staging, Target)
	except BaseException:
		shutil.rmtree(Staging, ignore_errors=True)
		raise
	print(f"vocalith-fetch-asr: installed {InstalledName(Name)} in {Target}", file=sys.stderr)


def Main(Arguments):
	if len(Arguments) < 2:
		print(__doc__.strip(), file=sys.stderr)
		return 2
	for Name in Arguments[1:]:
		try:
			Install(Arguments[0], Name)
		except Exception as Error:
			print(f"vocalith-fetch-asr: {Name}: {Error}", file=sys.stderr)
			return 1
	return 0


if __name__ == "__main__":
	sys.exit(Main(sys.argv[1:]))
