/*
 * Source-side lines for the speech, credential path, visualizer and display records.
 */
#include "records/voice.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

// MonitorInfo precedes MonitorsResponse, which holds a list of it.
WISPS_RECORD_SPEC(SpeechResponse)
WISPS_RECORD_SPEC(SetPathResponse)
WISPS_RECORD_SPEC(GoogleTTSPathResponse)
WISPS_RECORD_SPEC(VisualizerSettingsResponse)
WISPS_RECORD_SPEC(MonitorInfo)
WISPS_RECORD_SPEC(MonitorsResponse)

}  // namespace wisps::records
