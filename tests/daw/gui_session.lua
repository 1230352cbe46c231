-- Makes the session that tests/daw/gui.sh opens in the DAW's window: one stereo track, "Voice",
-- with the plug-in as its first insert, a take on the track that gui.sh then fills with a voice
-- recording, and nothing else. The DAW's headless interpreter has no file import, so the take is
-- recorded here (from the dummy backend's silent input) and overwritten afterwards.
-- Environment: ORVAN_GUI_SESSION (folder to create; the snapshot takes the folder's name),
-- ORVAN_GUI_PLUGIN (the plug-in's name), ORVAN_GUI_PLUGIN_TYPE ("VST3" or "LV2"),
-- ORVAN_GUI_TAKE_SECONDS (length of the take). Prints "SESSION READY" when all went well.

local folder = os.getenv ("ORVAN_GUI_SESSION")
local name = folder:match ("([^/]+)/*$")
local pluginName = os.getenv ("ORVAN_GUI_PLUGIN") or "Vantorix Orvan"
local pluginType = ARDOUR.PluginType[os.getenv ("ORVAN_GUI_PLUGIN_TYPE") or "VST3"]
local seconds = tonumber (os.getenv ("ORVAN_GUI_TAKE_SECONDS") or "8")

-- Ardour 8's interpreter has no os.exit; the caller reads "SESSION READY" in the output.
local function fail (what)
	print ("FAIL: " .. what)
	if os.exit ~= nil then os.exit (1) end
	error ("DAW END", 0)
end

-- The same backend and device as the window's engine settings, so that the DAW does not warn
-- on opening that the audio device has changed.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Silence")
AudioEngine:set_sample_rate (48000)
AudioEngine:start (false)

create_session (folder, name, 48000)
local track = Session:new_audio_track (2, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
if track:isnil () then fail ("no track") end
local plugin = ARDOUR.LuaAPI.new_plugin (Session, pluginName, pluginType, "")
if plugin:isnil () then fail ("the DAW does not find " .. pluginName) end
track:add_processor_by_index (plugin, 0, nil, true)

track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000000)
Session:disable_record (false, false)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
ARDOUR.LuaAPI.usleep (500000)
if track:rec_enable_control ():get_value () ~= 0 then fail ("the track stays armed") end
if track:playlist ():region_list ():size () ~= 1 then fail ("no take was recorded") end

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("SESSION READY")
