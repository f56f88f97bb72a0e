// TMfPlayer: the playback rate. Speech stays at its pitch; seeks, pauses and
// the status reports go on at any rate, in media time.
#include "player/uFMXMfPlayerClass.h"

HRESULT TMfPlayer::SetRate(float ARate) {
  if (!(ARate >= MinPlaybackRate && ARate <= MaxPlaybackRate)) return E_INVALIDARG;
  std::shared_ptr<IMFMediaSession> session = m_pSession;
  std::shared_ptr<IMFRateControl> control;
  if (!session) return MF_E_INVALIDREQUEST;
  HRESULT hr = session->GetRateControl(control);
  if (FAILED(hr) || !control) return FAILED(hr) ? hr : E_NOINTERFACE;
  hr = control->SetRate(false, ARate);
  if (SUCCEEDED(hr)) mfpControl.fRate = ARate;
  return hr;
}
