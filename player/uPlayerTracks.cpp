// The player's sound tracks and its frame steps.
#include "player/uFMXMfPlayerClass.h"

#include <gst/gst.h>

#include <algorithm>

QStringList TMfPlayer::AudioTracks() const {
  QStringList tracks;
  // While opening is pending, the list stays empty instead of reading n-audio.
  if (!FPipeline || FState == TPlayerState::OpenPending) return tracks;
  gint n = 0;
  g_object_get(FPipeline, "n-audio", &n, nullptr);
  for (gint i = 0; i < n; ++i) {
    // Labels count from one: track 0 with language "eng" and title "Commentary" reads "Track 1
    // (eng) Commentary".
    QString label = QStringLiteral("Track %1").arg(i + 1);
    GstTagList* tags = nullptr;
    g_signal_emit_by_name(FPipeline, "get-audio-tags", i, &tags);
    if (tags) {
      gchar* language = nullptr;
      // "und" says no more than no tag.
      if (gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &language) && language && *language &&
          qstrcmp(language, "und") != 0)
        label += QStringLiteral(" (%1)").arg(QString::fromUtf8(language));
      g_free(language);
      gchar* title = nullptr;
      if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &title) && title && *title)
        label += QStringLiteral(" %1").arg(QString::fromUtf8(title));
      g_free(title);
      gst_tag_list_unref(tags);
    }
    tracks << label;
  }
  return tracks;
}

int TMfPlayer::AudioTrack() const {
  // Gives -1 without a pipeline or without audio; otherwise it is the playbin's own current-audio
  // value.
  if (!FPipeline || !FisAudio) return -1;
  gint current = -1;
  g_object_get(FPipeline, "current-audio", &current, nullptr);
  return current;
}

bool TMfPlayer::SetAudioTrack(int ATrack) {
  if (!FPipeline || ATrack < 0) return false;
  gint n = 0;
  g_object_get(FPipeline, "n-audio", &n, nullptr);
  // An index outside 0..n-1 returns false and leaves current-audio untouched.
  if (ATrack >= n) return false;
  g_object_set(FPipeline, "current-audio", ATrack, nullptr);
  return true;
}

bool TMfPlayer::StepFrames(int ASteps) {
  if (!FPipeline || !FisVideo || FState != TPlayerState::Paused || ASteps == 0) return false;
  // An accurate seek one frame's length away lands on the neighbouring frame
  // wherever within its frame the position stands.
  const int64_t to = int64_t(Position()) + int64_t(ASteps) * int64_t(FFrameDuration);
  // The target is clamped between zero and one frame before the end. With duration 10,000,000 and
  // a frame of 400,000, last is 9,600,000, and stepping +1 from 9,800,000 lands on 9,600,000; it
  // still returns true.
  const int64_t last = std::max<int64_t>(0, int64_t(FDuration) - int64_t(FFrameDuration));
  SetNewPosition(uint64_t(std::clamp<int64_t>(to, 0, last)));
  return true;
}
