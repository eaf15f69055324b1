#include "engine/commit/status_texts.h"

namespace engine::outcome {

FileOutcome NotText(bool backupEnding) {
  // The backup's text covers the other one wholly, as if written over it.
  return {FileOutcome::Kind::kNotText, std::string(backupEnding ? status::kBackupEnding : status::kNotText),
          status::kWarningAttr};
}

}  // namespace engine::outcome
