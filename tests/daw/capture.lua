ardour {
	["type"]    = "dsp",
	name        = "Kandrel DAW Capture",
	category    = "Utility",
	license     = "MIT",
	author      = "Fennoway",
	description = [[Passes MIDI through unchanged and records every event with its transport sample, and every block it runs, into shared memory for session.lua to read.]]
}

-- Shared memory, in 32-bit integers: [0] events recorded, [1] blocks recorded, [2] events
-- or blocks that did not fit, [3] where the blocks start; then the events, six integers
-- each (the number of the block it came in, transport sample, size, three bytes); then the
-- blocks, four integers each (transport sample, samples, offset, rolling). A block's
-- transport sample is the session's at the start of the cycle: the sample every plug-in
-- in the chain is given as its position, since nothing in the chain has latency.
local max_events = 100000
local max_blocks = 60000
local events_at = 4
local blocks_at = events_at + 6 * max_events

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (blocks_at + 4 * max_blocks)
	self:shmem ():clear ()
	self:shmem ():to_int (0):array ()[4] = blocks_at
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)

	local mem = self:shmem ():to_int (0):array ()
	local start = Session:transport_sample ()
	local blocks = mem[2]

	if blocks < max_blocks then
		local b = blocks_at + 4 * blocks
		mem[b + 1] = start
		mem[b + 2] = n_samples
		mem[b + 3] = offset
		mem[b + 4] = Session:transport_rolling () and 1 or 0
		mem[2] = blocks + 1
	else
		mem[3] = mem[3] + 1
	end

	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if ib == ARDOUR.ChanMapping.Invalid then
		return
	end

	for _, e in pairs (bufs:get_midi (ib):table ()) do
		local count = mem[1]
		if count < max_events then
			local bytes = e:buffer ():array ()
			local size = e:size ()
			local p = events_at + 6 * count
			mem[p + 1] = blocks
			mem[p + 2] = start + e:time ()
			mem[p + 3] = size
			mem[p + 4] = bytes[1]
			mem[p + 5] = size > 1 and bytes[2] or 0
			mem[p + 6] = size > 2 and bytes[3] or 0
			mem[1] = count + 1
		else
			mem[3] = mem[3] + 1
		end
	end
end
