"""Small deterministic ONNX models with the voice models' inputs and outputs, and numpy references.

Recurrent cells are written out as elementary operations with their state as a graph input, the form
OpenCV DNN computes correctly. Usage: make_models.py <kind> <folder>; writes <kind>.onnx and, for the
reference, <kind>.in.bin (the inputs, concatenated) and <kind>.out.bin (the outputs) as float32.
"""
import sys
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


class Graph:
    def __init__(self, seed):
        self.rng = np.random.default_rng(seed)
        self.nodes, self.inits, self.count = [], [], 0

    def const(self, value):
        self.count += 1
        name = f"c{self.count}"
        self.inits.append(numpy_helper.from_array(np.asarray(value, dtype=np.float32 if np.asarray(value).dtype.kind == "f" else np.int64), name))
        return name

    def weight(self, *shape, scale=0.1):
        w = (self.rng.standard_normal(shape) * scale).astype(np.float32)
        return self.const(w), w

    def op(self, kind, *inputs, out=None, **attrs):
        self.count += 1
        name = out or f"t{self.count}"
        self.nodes.append(helper.make_node(kind, list(inputs), [name], **attrs))
        return name

    def reshape(self, x, shape, out=None):
        return self.op("Reshape", x, self.const(np.array(shape, dtype=np.int64)), out=out)

    def save(self, path, inputs, outputs, opset=13):
        graph = helper.make_graph(self.nodes, "model",
                                  [helper.make_tensor_value_info(n, TensorProto.FLOAT, s) for n, s in inputs],
                                  [helper.make_tensor_value_info(n, TensorProto.FLOAT, s) for n, s in outputs],
                                  self.inits)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)])
        onnx.checker.check_model(model)
        onnx.save(model, path)


def sigmoid(x):
    return 1 / (1 + np.exp(-x))


def gru(g, x, xw, h, hidden, inputs):
    """One GRU cell over a [1, inputs] row x and state h [1, hidden]; returns the graph name and numpy."""
    names, values = {}, {}
    for gate in "zrn":
        names["W" + gate], values["W" + gate] = g.weight(inputs, hidden)
        names["U" + gate], values["U" + gate] = g.weight(hidden, hidden)
        names["b" + gate], values["b" + gate] = g.weight(hidden)
    z = g.op("Sigmoid", g.op("Add", g.op("Add", g.op("MatMul", x, names["Wz"]), g.op("MatMul", h[0], names["Uz"])), names["bz"]))
    r = g.op("Sigmoid", g.op("Add", g.op("Add", g.op("MatMul", x, names["Wr"]), g.op("MatMul", h[0], names["Ur"])), names["br"]))
    n = g.op("Tanh", g.op("Add", g.op("Add", g.op("MatMul", x, names["Wn"]), g.op("MatMul", g.op("Mul", r, h[0]), names["Un"])), names["bn"]))
    one = g.const(np.ones(hidden, dtype=np.float32))
    new_h = g.op("Add", g.op("Mul", g.op("Sub", one, z), n), g.op("Mul", z, h[0]))
    hv = h[1]
    zv = sigmoid(xw @ values["Wz"] + hv @ values["Uz"] + values["bz"])
    rv = sigmoid(xw @ values["Wr"] + hv @ values["Ur"] + values["br"])
    nv = np.tanh(xw @ values["Wn"] + (rv * hv) @ values["Un"] + values["bn"])
    return new_h, ((1 - zv) * nv + zv * hv).astype(np.float32)


def vad(folder, seed=1):
    g = Graph(seed)
    x_in = g.rng.standard_normal((1, 576)).astype(np.float32) * 0.1
    s_in = g.rng.standard_normal((2, 1, 128)).astype(np.float32) * 0.5
    w, wv = g.weight(576, 128)
    x = g.op("MatMul", "input", w)
    s = g.reshape("state", [2, 128])
    s0 = g.op("Slice", s, g.const(np.array([0], dtype=np.int64)), g.const(np.array([1], dtype=np.int64)), g.const(np.array([0], dtype=np.int64)))
    h, hv = gru(g, x, x_in @ wv, (s0, s_in[0]), 128, 128)
    o, ov = g.weight(128, 1)
    g.op("Sigmoid", g.op("MatMul", h, o), out="output")
    g.op("Reshape", g.op("Concat", h, h, axis=0), g.const(np.array([2, 1, 128], dtype=np.int64)), out="stateN")
    g.save(f"{folder}/vad.onnx", [("input", [1, 576]), ("state", [2, 1, 128])], [("output", [1, 1]), ("stateN", [2, 1, 128])], opset=15)
    prob = sigmoid(hv @ ov)
    state = np.concatenate([hv, hv], axis=0).reshape(2, 1, 128)
    np.concatenate([x_in.ravel(), s_in.ravel()]).astype(np.float32).tofile(f"{folder}/vad.in.bin")
    np.concatenate([prob.ravel(), state.ravel()]).astype(np.float32).tofile(f"{folder}/vad.out.bin")


def nsnet2(folder, seed=2, hidden=600, width=400):
    g = Graph(seed)
    x_in = (g.rng.standard_normal((1, 1, 513)) - 3).astype(np.float32)
    h0_in = (g.rng.standard_normal((1, 1, hidden)) * 0.3).astype(np.float32)
    h1_in = (g.rng.standard_normal((1, 1, hidden)) * 0.3).astype(np.float32)
    w1, w1v = g.weight(513, width, scale=0.05)
    x = g.reshape("input", [1, 513])
    d = g.op("MatMul", x, w1)
    dv = x_in.reshape(1, 513) @ w1v
    h0, h0v = gru(g, d, dv, (g.reshape("h0", [1, hidden]), h0_in.reshape(1, hidden)), hidden, width)
    h1, h1v = gru(g, h0, h0v, (g.reshape("h1", [1, hidden]), h1_in.reshape(1, hidden)), hidden, hidden)
    w2, w2v = g.weight(hidden, 513)
    # Bounded below at 0.0001 as the published model's gains are (OpenCV has no Max with a constant).
    gains = g.op("Add", g.op("Mul", g.op("Sigmoid", g.op("MatMul", h1, w2)), g.const(np.array([0.9999], dtype=np.float32))),
                 g.const(np.array([0.0001], dtype=np.float32)))
    g.reshape(gains, [1, 1, 513], out="output")
    g.reshape(h0, [1, 1, hidden], out="h0_out")
    g.reshape(h1, [1, 1, hidden], out="h1_out")
    g.save(f"{folder}/nsnet2.onnx", [("input", [1, 1, 513]), ("h0", [1, 1, hidden]), ("h1", [1, 1, hidden])],
           [("output", [1, 1, 513]), ("h0_out", [1, 1, hidden]), ("h1_out", [1, 1, hidden])])
    gv = sigmoid(h1v @ w2v) * np.float32(0.9999) + np.float32(0.0001)
    np.concatenate([x_in.ravel(), h0_in.ravel(), h1_in.ravel()]).astype(np.float32).tofile(f"{folder}/nsnet2.in.bin")
    np.concatenate([gv.ravel(), h0v.ravel(), h1v.ravel()]).astype(np.float32).tofile(f"{folder}/nsnet2.out.bin")


def dpdfnet2(folder, seed=3, hidden=256):
    """spec [1,1,481,2] and a flat state [56436]: its first `hidden` values are a GRU state, the rest pass."""
    g = Graph(seed)
    spec_in = (g.rng.standard_normal((1, 1, 481, 2)) * 0.1).astype(np.float32)
    state_in = (g.rng.standard_normal(56436) * 0.3).astype(np.float32)
    x = g.reshape("spec", [1, 962])
    w1, w1v = g.weight(962, 128, scale=0.05)
    d = g.op("MatMul", x, w1)
    dv = spec_in.reshape(1, 962) @ w1v
    st = g.reshape("state_in", [1, 56436])
    h = g.op("Slice", st, g.const(np.array([0], dtype=np.int64)), g.const(np.array([hidden], dtype=np.int64)), g.const(np.array([1], dtype=np.int64)))
    rest = g.op("Slice", st, g.const(np.array([hidden], dtype=np.int64)), g.const(np.array([56436], dtype=np.int64)), g.const(np.array([1], dtype=np.int64)))
    h1, h1v = gru(g, d, dv, (h, state_in[:hidden].reshape(1, hidden)), hidden, 128)
    w2, w2v = g.weight(hidden, 481)
    mask = g.op("Sigmoid", g.op("MatMul", h1, w2))
    mask2 = g.reshape(mask, [1, 1, 481, 1])
    g.op("Mul", "spec", mask2, out="spec_e")
    g.reshape(g.op("Concat", h1, rest, axis=1), [56436], out="state_out")
    g.save(f"{folder}/dpdfnet2.onnx", [("spec", [1, 1, 481, 2]), ("state_in", [56436])],
           [("spec_e", [1, 1, 481, 2]), ("state_out", [56436])], opset=17)
    mv = sigmoid(h1v @ w2v).reshape(1, 1, 481, 1)
    out_state = np.concatenate([h1v.ravel(), state_in[hidden:]])
    np.concatenate([spec_in.ravel(), state_in]).astype(np.float32).tofile(f"{folder}/dpdfnet2.in.bin")
    np.concatenate([(spec_in * mv).ravel(), out_state]).astype(np.float32).tofile(f"{folder}/dpdfnet2.out.bin")


def gru_layer(folder, seed=4):
    """A model that keeps its recurrent state inside a GRU operator: refused."""
    g = Graph(seed)
    w, _ = g.weight(1, 3 * 8, 4)
    r, _ = g.weight(1, 3 * 8, 8)
    g.nodes.append(helper.make_node("GRU", ["input", w, r], ["y"], hidden_size=8))
    g.op("Identity", "y", out="output")
    g.save(f"{folder}/gru_layer.onnx", [("input", [1, 1, 4]), ("h0", [1, 1, 8]), ("h1", [1, 1, 8])], [("output", [1, 1, 1, 8])])


CONFIG_INI = """[deepfilternet]
conv_lookahead = 2

[df]
sr = 48000
fft_size = 960
hop_size = 480
nb_erb = 32
nb_df = 96
norm_tau = 1
lsnr_max = 35
lsnr_min = -15
min_nb_erb_freqs = 2
pad_mode = output
df_order = 5
df_lookahead = 2
"""


def dfn_archive(path, lsnr, gain, hidden=0, emb=64, state=16):
    """The three streaming networks in an archive laid out as the published export.

    Each takes its frame's inputs and a flat state and returns its outputs and the new state. The outputs
    are fixed (a local SNR, one ERB gain for every band, a deep filter that passes its centre frame), so
    the pipeline's own processing can be checked exactly; `hidden` adds a GRU cell and dense layers of
    that width for the size of the published networks (their values then stay out of the outputs).
    """
    import io, tarfile, os, tempfile

    def net(name, inputs, outputs, build):
        g = Graph(7)
        build(g)
        tmp = tempfile.mktemp(suffix=".onnx")
        g.save(tmp, inputs, outputs)
        data = open(tmp, "rb").read()
        os.remove(tmp)
        return data

    def zeros_from(g, x, width, out_width):
        """x [1, width] through a zero matrix: keeps every input in the graph without changing a value."""
        return g.op("MatMul", x, g.const(np.zeros((width, out_width), dtype=np.float32)))

    def heavy(g, x, width, st):
        """Dense layers and a GRU cell as wide as `hidden`; returns the [1, hidden] row (or x alone)."""
        if hidden == 0:
            return x, width
        w, _ = g.weight(width, hidden, scale=0.01)
        d = g.op("Tanh", g.op("MatMul", x, w))
        h = g.reshape(g.op("Slice", g.reshape(st, [1, st_size]), g.const(np.array([0], dtype=np.int64)), g.const(np.array([hidden], dtype=np.int64)), g.const(np.array([1], dtype=np.int64))), [1, hidden])
        h1, _ = gru(g, d, np.zeros((1, hidden), np.float32), (h, np.zeros((1, hidden), np.float32)), hidden, hidden)
        w2, _ = g.weight(hidden, hidden, scale=0.01)
        return g.op("Tanh", g.op("MatMul", h1, w2)), hidden

    def tied(g, sources, width, value):
        """A row of `width` equal to `value`, computed from every source through a zero column, spread by a
        row of ones (OpenCV adds only rows of one shape)."""
        total = None
        for x, w in sources:
            part = zeros_from(g, x, w, 1)
            total = part if total is None else g.op("Add", total, part)
        spread = g.op("MatMul", total, g.const(np.ones((1, width), dtype=np.float32)))
        return g.op("Add", spread, g.const(np.asarray(value, dtype=np.float32).reshape(width)))

    st_size = max(state, hidden)

    def halve_state(g):
        # OpenCV takes elementwise operations on 2-D rows only.
        row = g.reshape("state", [1, st_size])
        g.reshape(g.op("Mul", row, g.const(np.full((1, st_size), 0.5, dtype=np.float32))), [st_size], out="state_out")

    def enc(g):
        fe = g.reshape("feat_erb", [1, 32])
        fs = g.reshape("feat_spec", [1, 192])
        src = [(fe, 32), (fs, 192), heavy(g, fe, 32, "state")]
        for i, width in enumerate([32, 16, 8, 8]):
            g.reshape(tied(g, src, width, np.zeros(width)), [1, 1, 1, width], out=f"e{i}")
        g.reshape(tied(g, src, emb, np.zeros(emb)), [1, 1, emb], out="emb")
        g.reshape(tied(g, src, 192, np.zeros(192)), [1, 2, 1, 96], out="c0")
        g.reshape(tied(g, src, 1, [lsnr]), [1, 1, 1], out="lsnr")
        halve_state(g)

    def erb_dec(g):
        e_emb = g.reshape("emb", [1, emb])
        src = [(e_emb, emb), (g.reshape("e3", [1, 8]), 8), (g.reshape("e2", [1, 8]), 8), (g.reshape("e1", [1, 16]), 16),
               (g.reshape("e0", [1, 32]), 32), heavy(g, e_emb, emb, "state")]
        g.reshape(tied(g, src, 32, np.full(32, gain)), [1, 1, 1, 32], out="m")
        halve_state(g)

    def df_dec(g):
        centre = np.zeros((96, 5, 2), dtype=np.float32)
        centre[:, 2, 0] = 1
        e_emb = g.reshape("emb", [1, emb])
        src = [(e_emb, emb), (g.reshape("c0", [1, 192]), 192), heavy(g, e_emb, emb, "state")]
        g.reshape(tied(g, src, 960, centre.reshape(960)), [1, 1, 96, 10], out="coefs")
        halve_state(g)

    members = {
        "tmp/export/enc.onnx": net("enc", [("feat_erb", [1, 1, 1, 32]), ("feat_spec", [1, 2, 1, 96]), ("state", [st_size])],
                                   [("e0", [1, 1, 1, 32]), ("e1", [1, 1, 1, 16]), ("e2", [1, 1, 1, 8]), ("e3", [1, 1, 1, 8]),
                                    ("emb", [1, 1, emb]), ("c0", [1, 2, 1, 96]), ("lsnr", [1, 1, 1]), ("state_out", [st_size])], enc),
        "tmp/export/erb_dec.onnx": net("erb_dec", [("emb", [1, 1, emb]), ("e3", [1, 1, 1, 8]), ("e2", [1, 1, 1, 8]), ("e1", [1, 1, 1, 16]),
                                                   ("e0", [1, 1, 1, 32]), ("state", [st_size])], [("m", [1, 1, 1, 32]), ("state_out", [st_size])], erb_dec),
        "tmp/export/df_dec.onnx": net("df_dec", [("emb", [1, 1, emb]), ("c0", [1, 2, 1, 96]), ("state", [st_size])],
                                      [("coefs", [1, 1, 96, 10]), ("state_out", [st_size])], df_dec),
        "tmp/export/config.ini": CONFIG_INI.encode(),
    }
    with tarfile.open(path, "w:gz") as tar:
        for name, data in members.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))


def dfn(folder):
    dfn_archive(f"{folder}/dfn_pass.tar.gz", lsnr=10.0, gain=1.0)
    dfn_archive(f"{folder}/dfn_noise.tar.gz", lsnr=-20.0, gain=1.0)
    dfn_archive(f"{folder}/dfn_erb_only.tar.gz", lsnr=30.0, gain=0.5)


def dfn_published_size(folder):
    """Networks of DeepFilterNet 3's published size (about 2.1 million weights in the three)."""
    dfn_archive(f"{folder}/dfn_bench.tar.gz", lsnr=10.0, gain=1.0, hidden=288, emb=512)


if __name__ == "__main__":
    {"vad": vad, "nsnet2": nsnet2, "dpdfnet2": dpdfnet2, "gru_layer": gru_layer, "dfn": dfn,
     "dfn_published_size": dfn_published_size}[sys.argv[1]](sys.argv[2])
