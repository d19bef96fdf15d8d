/*
 * Turns a DeepFilterNet archive into a shared model that can be used for streaming. load_dfn_model
 * unpacks the files, reads the configuration, prepares the encoder and the two decoders through
 * load_network, then runs one silent frame as a trial; the first failure ends the load with its
 * text. dfn_model_slot wraps this in a loader that owns the engine and the archive, and logs the
 * result.
 */
#include "core/voice_models/dfn_loader.h"

#include <chrono>

#include "base/log/log.h"
#include "core/voice_models/onnx_graph.h"

namespace brelk::voice_models {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::denoise";

// Matches the bare name or the name after a slash: "tmp/enc.onnx" fits "enc.onnx", "my_enc.onnx"
// does not. If several match, the first in path order wins. The pointer leads into the map, which
// must outlive it.
const Bytes* member(const std::map<std::string, Bytes>& files, std::string_view name) {
  for (const auto& [path, content] : files) {
    if (path == name ||
        (path.size() > name.size() && path.ends_with(name) && path[path.size() - name.size() - 1] == '/')) {
      return &content;
    }
  }
  return nullptr;
}

// One network: its inputs for one frame plus a flat state whose length the graph gives.
std::expected<DfnNetwork, std::string> load_network(InferenceEngine& engine, const Bytes& onnx,
                                                    const char* name,
                                                    std::vector<std::vector<int>> frame_inputs) {
  auto graph = read_onnx_graph(onnx);
  if (!graph) {
    return std::unexpected(std::string(name) + ": " + graph.error());
  }
  // The state has to be the last input, one-dimensional and of fixed length, because the stream
  // allocates its buffer from this number.
  if (graph->inputs.size() != frame_inputs.size() + 1 || graph->input_shapes.back().size() != 1 ||
      graph->input_shapes.back()[0] <= 0) {
    return std::unexpected(std::string(name) + ": expected the frame's inputs and a flat state");
  }
  auto state_size = static_cast<std::size_t>(graph->input_shapes.back()[0]);
  std::vector<InputShape> shapes;
  for (std::size_t i = 0; i < frame_inputs.size(); ++i) {
    // Names and shapes are paired by position, so frame_inputs must follow the graph's own input
    // order.
    shapes.push_back({graph->inputs[i], frame_inputs[i]});
  }
  shapes.push_back({graph->inputs.back(), {static_cast<int>(state_size)}});
  auto plan = engine.load(onnx, shapes);
  if (!plan) {
    return std::unexpected(std::string(name) + ": " + plan.error());
  }
  return DfnNetwork{std::move(*plan), state_size};
}

std::vector<int> as_ints(const std::vector<std::int64_t>& dims) {
  std::vector<int> out;
  for (std::int64_t d : dims) {
    // A dimension the graph leaves open becomes 1, since the networks get one frame per call: {1,
    // 64, -1, 8} turns into {1, 64, 1, 8}.
    out.push_back(d > 0 ? static_cast<int>(d) : 1);
  }
  return out;
}

}  // namespace

std::expected<std::shared_ptr<const DfnModel>, std::string> load_dfn_model(
    InferenceEngine& engine, std::span<const std::uint8_t> archive, DfnThresholds thresholds) {
  auto files = read_tar_gz(archive);
  if (!files) {
    return std::unexpected(files.error());
  }
  const Bytes* enc = member(*files, "enc.onnx");
  const Bytes* erb_dec = member(*files, "erb_dec.onnx");
  const Bytes* df_dec = member(*files, "df_dec.onnx");
  const Bytes* ini = member(*files, "config.ini");
  if (!enc || !erb_dec || !df_dec || !ini) {
    return std::unexpected(std::string("archive lacks a DeepFilterNet member"));
  }
  // The configuration is read before the networks because the encoder's input widths come from it.
  auto config = parse_dfn_config(std::string_view(reinterpret_cast<const char*>(ini->data()), ini->size()));
  if (!config) {
    return std::unexpected(config.error());
  }
  int erb = static_cast<int>(config->nb_erb);
  int df = static_cast<int>(config->nb_df);
  // The same two shapes that DfnStream::process builds for its ERB and spectrum features.
  auto e = load_network(engine, *enc, "enc", {{1, 1, 1, erb}, {1, 2, 1, df}});
  if (!e) {
    return std::unexpected(e.error());
  }
  // The decoders take the encoder's outputs: their shapes are read from the decoders' own inputs.
  auto decoder_inputs = [](const Bytes& onnx) -> std::expected<std::vector<std::vector<int>>, std::string> {
    auto graph = read_onnx_graph(onnx);
    if (!graph || graph->inputs.empty()) {
      return std::unexpected(std::string("decoder: not an ONNX model"));
    }
    std::vector<std::vector<int>> shapes;
    // Leaves out the last input, the state, which load_network adds itself.
    for (std::size_t i = 0; i + 1 < graph->input_shapes.size(); ++i) {
      shapes.push_back(as_ints(graph->input_shapes[i]));
    }
    return shapes;
  };
  auto erb_shapes = decoder_inputs(*erb_dec);
  auto df_shapes = decoder_inputs(*df_dec);
  // process feeds the ERB decoder five encoder outputs and the deep-filter decoder two; another
  // count could not be served.
  if (!erb_shapes || !df_shapes || erb_shapes->size() != 5 || df_shapes->size() != 2) {
    return std::unexpected(std::string("decoders: unexpected inputs"));
  }
  auto m = load_network(engine, *erb_dec, "erb_dec", *erb_shapes);
  if (!m) {
    return std::unexpected(m.error());
  }
  auto d = load_network(engine, *df_dec, "df_dec", *df_shapes);
  if (!d) {
    return std::unexpected(d.error());
  }
  auto model =
      std::make_shared<DfnPipelineModel>(*config, thresholds, std::move(*e), std::move(*m), std::move(*d));
  // A first instance proves the three networks run together.
  auto trial = model->instance();
  if (!trial) {
    return std::unexpected(trial.error());
  }
  std::array<float, kFrame> silence{};
  std::array<float, kFrame> out{};
  if (auto ran = (*trial)->process(silence, out); !ran) {
    return std::unexpected(ran.error());
  }
  return model;
}

std::shared_ptr<DfnModelSlot> dfn_model_slot(std::shared_ptr<InferenceEngine> engine,
                                             std::optional<Bytes> archive, DfnThresholds thresholds) {
  // The lambda owns the archive and shares the engine, so both remain available however late the
  // load starts.
  auto loader = [engine = std::move(engine), archive = std::move(archive),
                 thresholds]() -> std::expected<std::shared_ptr<const DfnModel>, std::string> {
    auto started = std::chrono::steady_clock::now();
    // A missing archive takes the same error path as a broken one, so it is logged and reaches the
    // slot as a failed load.
    auto model = archive ? load_dfn_model(*engine, *archive, thresholds)
                         : std::unexpected(std::string("no DeepFilterNet archive is embedded"));
    if (!model) {
      LOG_WARN("denoise: DeepFilterNet failed to load: {}", model.error());
      return model;
    }
    // The time includes the trial frame.
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    LOG_INFO("denoise: DeepFilterNet 3 loaded in {} ms", ms.count());
    return model;
  };
  return std::make_shared<DfnModelSlot>("brelk-dfn-load", std::move(loader));
}

}  // namespace brelk::voice_models
