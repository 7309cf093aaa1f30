-- Drives a headless Ardour session for the DAW test (run by ardour7-lua):
--
--   create DIR NAME FORMAT BLOCK NUMERATOR DENOMINATOR
--       a session at 48 kHz and 120 quarter notes a minute in the given metre, with one
--       MIDI track holding a capture, Kandrel (FORMAT lv2 or vst3) and a second capture
--   play DIR NAME BLOCK END_SAMPLE OUT_PREFIX
--       loads it, rolls from 0 until the transport passes END_SAMPLE, stops, writes what
--       each capture recorded to OUT_PREFIX.in.txt and OUT_PREFIX.out.txt, and saves
--   reopen DIR NAME BLOCK
--       loads it and saves it again
--
-- The dummy backend runs at ten times real time: every block is still one process cycle
-- of the given size and the plug-ins see what they would see in real time (the disk
-- reader falling behind would show: the test checks where the region's notes arrive).

local lv2_uri = "https://fennoway.example/plugins/kandrel"
local capture_name = "Kandrel DAW Capture"

local function fail (message)
	io.stderr:write ("session.lua: " .. message .. "\n")
	os.exit (1)
end

local function start_engine (block)
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if backend:isnil () then fail ("no dummy backend") end
	if backend:set_driver ("10x Speed") ~= 0 then fail ("cannot set the dummy backend's speed") end
	if backend:set_buffer_size (block) ~= 0 then fail ("cannot set the block size " .. block) end
end

local function insert (track, processor, index, what)
	if processor:isnil () then fail ("cannot create " .. what) end
	if track:add_processor_by_index (processor, index, nil, true) ~= 0 then fail ("cannot insert " .. what) end
end

-- The capture before Kandrel, Kandrel and the capture after it, in the track's order.
local function chain (track)
	local found = {}
	local i = 0
	while true do
		local processor = track:nth_plugin (i)
		if processor:isnil () then break end
		table.insert (found, processor)
		i = i + 1
	end
	if #found ~= 3 or found[1]:name () ~= capture_name or found[3]:name () ~= capture_name then
		fail ("the track does not hold capture, Kandrel, capture")
	end
	return found[1], found[2], found[3]
end

local function the_track ()
	local route = Session:route_by_name ("Kandrel")
	if route:isnil () then fail ("no track named Kandrel") end
	return route:to_track ()
end

local function create (dir, name, format, block, numerator, denominator)
	start_engine (block)
	if not create_session (dir, name, 48000) then fail ("cannot create " .. dir) end
	local map = Temporal.TempoMap.fetch_writable ()
	map:set_tempo (Temporal.Tempo (120, 120, 4), Temporal.timepos_t (0))
	map:set_meter (Temporal.Meter (numerator, denominator), Temporal.timepos_t (0))
	Temporal.TempoMap.update (map)
	map = nil

	local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
	local tracks = Session:new_midi_track (midi, midi, false, ARDOUR.PluginInfo (), nil, nil, 1, "Kandrel",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local plugin
	if format == "lv2" then
		plugin = ARDOUR.LuaAPI.new_plugin (Session, lv2_uri, ARDOUR.PluginType.LV2, "")
	else
		plugin = ARDOUR.LuaAPI.new_plugin (Session, "Kandrel", ARDOUR.PluginType.VST3, "")
	end
	insert (track, ARDOUR.LuaAPI.new_luaproc (Session, capture_name), 0, "the input capture")
	insert (track, plugin, 1, "Kandrel (" .. format .. ")")
	insert (track, ARDOUR.LuaAPI.new_luaproc (Session, capture_name), 2, "the output capture")
	chain (track)
	local info = plugin:to_insert ():plugin (0):get_info ()
	print ("Kandrel " .. format .. ": " .. info.unique_id .. " from " .. info.path)
	Session:save_state ("")
	close_session ()
end

-- The capture's shared memory as text: "lost N", then "block START SAMPLES OFFSET ROLLING"
-- for every block it ran, then "event BLOCK SAMPLE BYTES..." (blocks counted from 0).
local function write_capture (processor, path)
	local mem = processor:to_insert ():plugin (0):to_luaproc ():shmem ():to_int (0):array ()
	local file = io.open (path, "w")
	if not file then fail ("cannot write " .. path) end
	local events, blocks = mem[1], mem[2]
	file:write (string.format ("lost %d\n", mem[3]))
	local blocks_at = mem[4]
	for i = 0, blocks - 1 do
		local b = blocks_at + 4 * i
		file:write (string.format ("block %d %d %d %d\n", mem[b + 1], mem[b + 2], mem[b + 3], mem[b + 4]))
	end
	for i = 0, events - 1 do
		local e = 4 + 6 * i
		local text = {}
		for j = 1, math.min (mem[e + 3], 3) do table.insert (text, string.format ("%02x", mem[e + 3 + j])) end
		file:write (string.format ("event %d %d %s\n", mem[e + 1], mem[e + 2], table.concat (text, " ")))
	end
	file:close ()
end

local function open (dir, name, block)
	start_engine (block)
	if not load_session (dir, name) then fail ("cannot load " .. dir) end
	local regions = the_track ():playlist ():region_list ():size ()
	if regions ~= 1 then fail ("expected one region on the playlist, found " .. regions) end
end

local function play (dir, name, block, end_sample, prefix)
	open (dir, name, block)
	local input, _, output = chain (the_track ())
	if Session:transport_sample () ~= 0 then fail ("the session does not start at 0") end
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	local waited = 0
	while Session:transport_sample () < end_sample do
		ARDOUR.LuaAPI.usleep (10000)
		waited = waited + 1
		if waited > 6000 then fail ("the transport did not reach " .. end_sample) end
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	while Session:transport_rolling () do ARDOUR.LuaAPI.usleep (10000) end
	-- A few stopped cycles, for what the host sends after the stop.
	ARDOUR.LuaAPI.usleep (50000)
	write_capture (input, prefix .. ".in.txt")
	write_capture (output, prefix .. ".out.txt")
	Session:save_state ("")
	close_session ()
end

local function reopen (dir, name, block)
	open (dir, name, block)
	Session:save_state ("")
	close_session ()
end

local command = arg[1]
if command == "create" then
	create (arg[2], arg[3], arg[4], tonumber (arg[5]), tonumber (arg[6]), tonumber (arg[7]))
elseif command == "play" then
	play (arg[2], arg[3], tonumber (arg[4]), tonumber (arg[5]), arg[6])
elseif command == "reopen" then
	reopen (arg[2], arg[3], tonumber (arg[4]))
else
	fail ("unknown command " .. tostring (command))
end
quit ()
