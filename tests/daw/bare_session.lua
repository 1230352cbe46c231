-- The DAW alone, as tests/daw/session.lua drives it but with no plug-in: a session with a mono and
-- a stereo track on the dummy backend, rolled, saved and closed. Run by tests/daw/own-rate.sh to
-- show how often the DAW's headless interpreter ends on its own, whatever the session holds.
-- The last line is "DAW PASS" when every step was reached.

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Uniform White Noise")
AudioEngine:set_sample_rate (48000)
AudioEngine:start (false)

create_session (os.getenv ("ORVAN_DAW_DIR") .. "/session", "bare", 48000)
for _, wanted in ipairs ({ { "Mono", 1 }, { "Stereo", 2 } }) do
	Session:new_audio_track (wanted[2], wanted[2], nil, 1, wanted[1], ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
end
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1500000)
local rolled = Session:transport_rolling ()
Session:save_state ("", false, false, false, false, false)
close_session ()
if rolled then print ("DAW PASS") else print ("FAIL: the transport did not roll") end
if os.exit ~= nil then os.exit (rolled and 0 or 1) end
error ("DAW END", 0)
