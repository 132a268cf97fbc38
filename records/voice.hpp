#pragma once
// Speech generation, the stored path of the Google text-to-speech credentials, a wisp's audio
// visualizer settings, and the displays the visualizer window can open on (built by the
// application, only written).

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.hpp"

namespace wisps::records {

#define WISPS_FIELDS_SpeechResponse(F)        \
  F(success,      bool,         required)     \
  F(audio_path,   std::string,  optional)     \
  F(total_chunks, std::int32_t, optional)     \
  F(wisp_id,      std::string,  optional)     \
  F(error,        std::string,  optional)
WISPS_RECORD(SpeechResponse);

#define WISPS_FIELDS_SetPathResponse(F) \
  F(success, bool,        required)     \
  F(path,    std::string, optional)     \
  F(error,   std::string, optional)
WISPS_RECORD(SetPathResponse);

#define WISPS_FIELDS_GoogleTTSPathResponse(F) F(path, std::string, optional)
WISPS_RECORD(GoogleTTSPathResponse);

// `output_monitor` is a MonitorInfo id, 0 for no visualizer window.
#define WISPS_FIELDS_VisualizerSettingsResponse(F)        \
  F(enabled,              bool,         required)         \
  F(waveform_style,       std::int32_t, required)         \
  F(color_theme,          std::string,  required)         \
  F(gradient_style,       std::string,  required)         \
  F(sensitivity,          std::int32_t, required)         \
  F(animation_smoothness, std::string,  required)         \
  F(audio_offset_ms,      std::int32_t, required)         \
  F(frequency_range,      std::int32_t, required)         \
  F(output_monitor,       std::int32_t, defaulted)
WISPS_RECORD(VisualizerSettingsResponse);

// One display: `id` counts from 1 in the platform's order; sizes and edges in physical pixels.
#define WISPS_FIELDS_MonitorInfo(F)             \
  F(id,         std::uint64_t, required)        \
  F(name,       std::string,   required)        \
  F(width,      std::uint32_t, required)        \
  F(height,     std::uint32_t, required)        \
  F(x,          std::int32_t,  required)        \
  F(y,          std::int32_t,  required)        \
  F(is_primary, bool,          required)
WISPS_RECORD(MonitorInfo);

#define WISPS_FIELDS_MonitorsResponse(F) F(monitors, std::vector<MonitorInfo>, required)
WISPS_RECORD(MonitorsResponse);

}  // namespace wisps::records
