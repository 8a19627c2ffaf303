-- Wireshark / tshark dissector for the Quorvex gimbal controller protocol
-- and for the traffic captures written by quorvex-config.
--
-- Use:  tshark -X lua_script:tools/wireshark/quorvex.lua -r capture.pcapng
--       wireshark -X lua_script:tools/wireshark/quorvex.lua capture.pcapng
-- or copy this file into the personal Lua plugins folder
-- (Help > About Wireshark > Folders). Written for Wireshark 4.0 (the tshark
-- of Debian 12).
--
-- What is decoded
--   * UDP: every datagram on port 2342 (the console's port; "Decode As" can
--     move it), and on any other port a datagram that starts with the wrapper
--     sync 5B A4 F1 1A followed by a frame (heuristic). Each datagram holds
--     one or more wrapped messages: wrapper sync, wrapped length O (LE16,
--     wrapper included), then the frame.
--   * LINKTYPE_USER0 (147) packets of the console's captures. Header:
--       byte 0       kind: 0 console -> controller, 1 controller -> console,
--                    2 dropped by the console
--       byte 1       L, length of the link name
--       L bytes      link name, UTF-8: serial port, or "udp a.b.c.d:port"
--       kind 2 only: 1 byte R, then R bytes of reason text, UTF-8
--       the rest     the bare serial frame, or the dropped bytes (for a
--                    "udp ..." link the whole datagram, wrapper included)
--
-- Frame: AF E5, payload length N (LE16), reserved (LE16), sequence (LE16),
-- message id (LE16), N payload bytes, CRC-16/XMODEM high byte first. The CRC
-- covers frame bytes 0 .. 9+N on the serial link and 2 .. 9+N on UDP.
--
-- Display filter fields
--   quorvex_capture.kind, .link_len, .link, .reason_len, .reason, .data
--   quorvex.wrapper.sync, quorvex.wrapper.len, quorvex.wrapper.ignored
--   quorvex.sync, quorvex.len, quorvex.reserved, quorvex.seq,
--   quorvex.msgid (with message names), quorvex.payload,
--   quorvex.crc, quorvex.crc.status (0 bad, 1 good, 2 not verified),
--   quorvex.crc.calculated, quorvex.unused (bytes the console does not
--   interpret), quorvex.extra (bytes past a message's layout), quorvex.trailing
--   message 0:  quorvex.info.system_type, .controller_version,
--               .gimbal_version, .self_ip
--   message 1:  quorvex.gimbal.roll, .pitch, .yaw, .target_longitude,
--               .target_latitude, .target_altitude, .distance,
--               .function_bits (bits .recording, .night_vision, .lamp,
--               .range_finding)
--   message 3:  quorvex.ack.code, quorvex.ack.command
--   message 4:  quorvex.cmd.code, .seq, .args, .switch, .mode, .zoom_kind,
--               .zoom_direction, .zoom_value, .control, .pitch, .heading
--   message 6:  quorvex.req.msgid
--   message 10: quorvex.carrier.gnss, .roll, .pitch, .yaw, .sbus (18,
--               channel 1 first), .test (9, value 1 first)
--   message 20: quorvex.param.gps_installation, .gps_offset_x/_y/_z,
--               .imu_installation, .imu_offset_x/_y/_z, .sbus_map (18,
--               function 1 first; 255 = none), .dhcp, .self_ip,
--               .subnet_prefix, .gateway_ip, .service_type1/2,
--               .dest_ip1/2, .source_port1/2, .dest_port1/2,
--               .sbus_inverse_mask
--   message 21: quorvex.stream.camera_ip, .type, .text, .address (one per line)
-- Expert infos: quorvex.crc.bad ("Bad checksum"), quorvex.payload.short
--   ("Short payload"), quorvex.frame.truncated, quorvex.frame.too_long,
--   quorvex.frame.no_sync, quorvex.wrapper.bad, quorvex_capture.dropped,
--   quorvex_capture.truncated

local UDP_PORT = 2342
local FRAME_LIMIT = 512      -- largest frame or wrapped message a receiver takes
local HEADER_SIZE = 10
local OVERHEAD = 12
local WRAPPER_SIZE = 6
local MIN_WRAPPED = 7        -- a wrapped message is never shorter (receiver rule)

local bitops = bit32 or bit

------------------------------------------------------------------------------
-- Names

local message_names = {
    [0] = "Device information",
    [1] = "Gimbal state",
    [3] = "Acknowledgement",
    [4] = "Command or control",
    [6] = "Request",
    [10] = "Carrier state",
    [20] = "Installation and network parameters",
    [21] = "Camera and stream parameters",
}

local command_names = {
    [0] = "Control (pitch and heading sliders)",
    [1] = "Take a photo",
    [2] = "Video recording on/off",
    [3] = "Palette",
    [4] = "Night vision on/off",
    [5] = "Lamp on/off",
    [6] = "Range finding on/off",
    [7] = "Gimbal mode",
    [9] = "Zoom",
    [10] = "Picture switch",
    [16] = "Return to centre",
    [17] = "Track (second command)",
    [200] = "Store parameters permanently",
    [201] = "Chip reset",
    [202] = "IMU calibration",
    [203] = "Magnetometer calibration",
    [204] = "Test run",
    [205] = "Test stop",
    [206] = "Gimbal gyroscope calibration",
    [207] = "Restore default parameters",
}

local ack_names = {
    [0] = "sent on",
    [1] = "being processed",
    [2] = "success",
    [3] = "failure",
}

local capture_kinds = {
    [0] = "console -> controller",
    [1] = "controller -> console",
    [2] = "dropped by the console",
}

local crc_status_names = { [0] = "Bad", [1] = "Good", [2] = "Not verified" }
local switch_names = { [0] = "off", [1] = "on" }
local mode_names = { [0] = "follow", [1] = "lock", [2] = "look down", [3] = "track", [4] = "gaze" }
local zoom_kinds = { [0] = "direction", [3] = "absolute value" }
local gnss_names = { [0] = "no fix", [1] = "fix" }
local service_names = { [0] = "NONE", [1] = "UDP", [2] = "TCP_SERVER", [3] = "TCP_CLIENT" }
local stream_type_names = { [0] = "automatic", [1] = "manual" }

------------------------------------------------------------------------------
-- Protocols and fields

local quorvex = Proto("quorvex", "Quorvex gimbal protocol")
local capture = Proto("quorvex_capture", "Quorvex console capture")

local f = {}
local function field(key, pf) f[key] = pf end

field("cap_kind", ProtoField.uint8("quorvex_capture.kind", "Kind", base.DEC, capture_kinds))
field("cap_link_len", ProtoField.uint8("quorvex_capture.link_len", "Link name length"))
field("cap_link", ProtoField.string("quorvex_capture.link", "Link", base.UNICODE))
field("cap_reason_len", ProtoField.uint8("quorvex_capture.reason_len", "Reason length"))
field("cap_reason", ProtoField.string("quorvex_capture.reason", "Reason", base.UNICODE))
field("cap_data", ProtoField.bytes("quorvex_capture.data", "Data"))

field("wrapper", ProtoField.bytes("quorvex.wrapper", "Wrapper"))
field("wrapper_sync", ProtoField.bytes("quorvex.wrapper.sync", "Wrapper sync"))
field("wrapper_len", ProtoField.uint16("quorvex.wrapper.len", "Wrapped length"))
field("wrapper_ignored", ProtoField.bytes("quorvex.wrapper.ignored", "Bytes after the frame"))
field("sync", ProtoField.uint16("quorvex.sync", "Sync", base.HEX))
field("len", ProtoField.uint16("quorvex.len", "Payload length"))
field("reserved", ProtoField.uint16("quorvex.reserved", "Reserved"))
field("seq", ProtoField.uint16("quorvex.seq", "Sequence"))
field("msgid", ProtoField.uint16("quorvex.msgid", "Message id", base.DEC, message_names))
field("payload", ProtoField.bytes("quorvex.payload", "Payload"))
field("crc", ProtoField.uint16("quorvex.crc", "Checksum", base.HEX))
field("crc_status", ProtoField.uint8("quorvex.crc.status", "Checksum status", base.DEC, crc_status_names))
field("crc_calculated", ProtoField.uint16("quorvex.crc.calculated", "Calculated checksum", base.HEX))
field("unused", ProtoField.bytes("quorvex.unused", "Not interpreted"))
field("extra", ProtoField.bytes("quorvex.extra", "Bytes past the layout"))
field("trailing", ProtoField.bytes("quorvex.trailing", "Trailing bytes"))

field("info_system_type", ProtoField.uint8("quorvex.info.system_type", "System type (model)"))
field("info_controller_version", ProtoField.uint16("quorvex.info.controller_version", "Controller version x10"))
field("info_gimbal_version", ProtoField.uint16("quorvex.info.gimbal_version", "Gimbal version x10"))
field("info_self_ip", ProtoField.ipv4("quorvex.info.self_ip", "Controller address"))

field("gimbal_roll", ProtoField.float("quorvex.gimbal.roll", "Gimbal roll"))
field("gimbal_pitch", ProtoField.float("quorvex.gimbal.pitch", "Gimbal pitch"))
field("gimbal_yaw", ProtoField.float("quorvex.gimbal.yaw", "Gimbal yaw"))
field("gimbal_lon", ProtoField.double("quorvex.gimbal.target_longitude", "Target longitude"))
field("gimbal_lat", ProtoField.double("quorvex.gimbal.target_latitude", "Target latitude"))
field("gimbal_alt", ProtoField.float("quorvex.gimbal.target_altitude", "Target altitude"))
field("gimbal_distance", ProtoField.float("quorvex.gimbal.distance", "Measured distance"))
field("gimbal_bits", ProtoField.uint32("quorvex.gimbal.function_bits", "Function state bits", base.HEX))
field("gimbal_recording", ProtoField.bool("quorvex.gimbal.recording", "Recording", 32, nil, 0x00000100))
field("gimbal_night", ProtoField.bool("quorvex.gimbal.night_vision", "Night vision", 32, nil, 0x00000200))
field("gimbal_lamp", ProtoField.bool("quorvex.gimbal.lamp", "Lamp", 32, nil, 0x00000400))
field("gimbal_range", ProtoField.bool("quorvex.gimbal.range_finding", "Range finding", 32, nil, 0x00000800))

field("ack_code", ProtoField.uint8("quorvex.ack.code", "Acknowledgement code", base.DEC, ack_names))
field("ack_command", ProtoField.uint8("quorvex.ack.command", "Command", base.DEC, command_names))

field("cmd_code", ProtoField.uint8("quorvex.cmd.code", "Command", base.DEC, command_names))
field("cmd_seq", ProtoField.uint8("quorvex.cmd.seq", "Command sequence"))
field("cmd_args", ProtoField.bytes("quorvex.cmd.args", "Arguments"))
field("cmd_switch", ProtoField.uint8("quorvex.cmd.switch", "Switch", base.DEC, switch_names))
field("cmd_mode", ProtoField.uint8("quorvex.cmd.mode", "Gimbal mode", base.DEC, mode_names))
field("cmd_zoom_kind", ProtoField.uint8("quorvex.cmd.zoom_kind", "Zoom kind", base.DEC, zoom_kinds))
field("cmd_zoom_direction", ProtoField.int16("quorvex.cmd.zoom_direction", "Zoom direction"))
field("cmd_zoom_value", ProtoField.uint16("quorvex.cmd.zoom_value", "Zoom value"))
field("cmd_control", ProtoField.uint8("quorvex.cmd.control", "Control flag"))
field("cmd_pitch", ProtoField.int16("quorvex.cmd.pitch", "Pitch control"))
field("cmd_heading", ProtoField.int16("quorvex.cmd.heading", "Heading control"))

field("req_msgid", ProtoField.uint16("quorvex.req.msgid", "Requested message", base.DEC, message_names))

field("carrier_gnss", ProtoField.uint8("quorvex.carrier.gnss", "GNSS state", base.DEC, gnss_names))
field("carrier_roll", ProtoField.float("quorvex.carrier.roll", "Carrier roll"))
field("carrier_pitch", ProtoField.float("quorvex.carrier.pitch", "Carrier pitch"))
field("carrier_yaw", ProtoField.float("quorvex.carrier.yaw", "Carrier yaw"))
field("carrier_sbus", ProtoField.int16("quorvex.carrier.sbus", "S.BUS channel"))
field("carrier_test", ProtoField.int16("quorvex.carrier.test", "Test value"))

field("param_gps_inst", ProtoField.int8("quorvex.param.gps_installation", "GNSS installation"))
field("param_gps_x", ProtoField.int16("quorvex.param.gps_offset_x", "GNSS offset x (mm)"))
field("param_gps_y", ProtoField.int16("quorvex.param.gps_offset_y", "GNSS offset y (mm)"))
field("param_gps_z", ProtoField.int16("quorvex.param.gps_offset_z", "GNSS offset z (mm)"))
field("param_imu_inst", ProtoField.int8("quorvex.param.imu_installation", "IMU installation"))
field("param_imu_x", ProtoField.int16("quorvex.param.imu_offset_x", "IMU offset x (mm)"))
field("param_imu_y", ProtoField.int16("quorvex.param.imu_offset_y", "IMU offset y (mm)"))
field("param_imu_z", ProtoField.int16("quorvex.param.imu_offset_z", "IMU offset z (mm)"))
field("param_sbus_map", ProtoField.uint8("quorvex.param.sbus_map", "S.BUS map"))
field("param_dhcp", ProtoField.uint8("quorvex.param.dhcp", "DHCP"))
field("param_self_ip", ProtoField.ipv4("quorvex.param.self_ip", "Controller address"))
field("param_prefix", ProtoField.uint8("quorvex.param.subnet_prefix", "Subnet prefix length"))
field("param_gateway", ProtoField.ipv4("quorvex.param.gateway_ip", "Gateway"))
field("param_service1", ProtoField.uint8("quorvex.param.service_type1", "Service 1 type", base.DEC, service_names))
field("param_service2", ProtoField.uint8("quorvex.param.service_type2", "Service 2 type", base.DEC, service_names))
field("param_dest_ip1", ProtoField.ipv4("quorvex.param.dest_ip1", "Service 1 destination"))
field("param_dest_ip2", ProtoField.ipv4("quorvex.param.dest_ip2", "Service 2 destination"))
field("param_src_port1", ProtoField.uint16("quorvex.param.source_port1", "Service 1 source port"))
field("param_src_port2", ProtoField.uint16("quorvex.param.source_port2", "Service 2 source port"))
field("param_dst_port1", ProtoField.uint16("quorvex.param.dest_port1", "Service 1 destination port"))
field("param_dst_port2", ProtoField.uint16("quorvex.param.dest_port2", "Service 2 destination port"))
field("param_inverse", ProtoField.uint32("quorvex.param.sbus_inverse_mask", "S.BUS inversion mask", base.HEX))

field("stream_camera_ip", ProtoField.ipv4("quorvex.stream.camera_ip", "Camera address"))
field("stream_type", ProtoField.uint8("quorvex.stream.type", "Stream type", base.DEC, stream_type_names))
field("stream_text", ProtoField.string("quorvex.stream.text", "Stream text"))
field("stream_address", ProtoField.string("quorvex.stream.address", "Stream address"))

do
    local capture_fields, quorvex_fields = {}, {}
    for key, pf in pairs(f) do
        if key:sub(1, 4) == "cap_" then
            capture_fields[#capture_fields + 1] = pf
        else
            quorvex_fields[#quorvex_fields + 1] = pf
        end
    end
    capture.fields = capture_fields
    quorvex.fields = quorvex_fields
end

local e = {
    crc_bad = ProtoExpert.new("quorvex.crc.bad", "Bad checksum", expert.group.CHECKSUM, expert.severity.ERROR),
    short_payload = ProtoExpert.new("quorvex.payload.short", "Short payload", expert.group.PROTOCOL,
        expert.severity.WARN),
    long_payload = ProtoExpert.new("quorvex.payload.long", "Payload longer than the message layout",
        expert.group.PROTOCOL, expert.severity.NOTE),
    truncated = ProtoExpert.new("quorvex.frame.truncated", "Frame truncated", expert.group.PROTOCOL,
        expert.severity.WARN),
    too_long = ProtoExpert.new("quorvex.frame.too_long", "Frame longer than 512 bytes", expert.group.PROTOCOL,
        expert.severity.WARN),
    no_sync = ProtoExpert.new("quorvex.frame.no_sync", "Frame does not start with AF E5", expert.group.PROTOCOL,
        expert.severity.WARN),
    wrapper_bad = ProtoExpert.new("quorvex.wrapper.bad", "Wrapper does not fit its frame", expert.group.PROTOCOL,
        expert.severity.WARN),
    trailing = ProtoExpert.new("quorvex.trailing.note", "Trailing bytes", expert.group.PROTOCOL,
        expert.severity.NOTE),
}
quorvex.experts = { e.crc_bad, e.short_payload, e.long_payload, e.truncated, e.too_long, e.no_sync, e.wrapper_bad,
    e.trailing }

local ce = {
    dropped = ProtoExpert.new("quorvex_capture.dropped", "Dropped by the console", expert.group.COMMENTS_GROUP,
        expert.severity.NOTE),
    truncated = ProtoExpert.new("quorvex_capture.truncated", "Capture header truncated", expert.group.PROTOCOL,
        expert.severity.WARN),
}
capture.experts = { ce.dropped, ce.truncated }

------------------------------------------------------------------------------
-- Checksum

local crc_table = {}
for byte = 0, 255 do
    local crc = bitops.lshift(byte, 8)
    for _ = 1, 8 do
        if bitops.band(crc, 0x8000) ~= 0 then
            crc = bitops.bxor(bitops.lshift(crc, 1), 0x1021)
        else
            crc = bitops.lshift(crc, 1)
        end
        crc = bitops.band(crc, 0xFFFF)
    end
    crc_table[byte] = crc
end

-- CRC-16/XMODEM of a Lua string.
local function crc16(bytes)
    local crc = 0
    for i = 1, #bytes do
        local index = bitops.bxor(bitops.rshift(crc, 8), bytes:byte(i))
        crc = bitops.band(bitops.bxor(bitops.lshift(crc, 8), crc_table[index]), 0xFFFF)
    end
    return crc
end

------------------------------------------------------------------------------
-- Payload layouts
--
-- A layout is a list of items { at = offset, width = bytes, pf = field,
-- le = little-endian, text = function(range, k) giving the item's label,
-- sub = function(node, range) adding details }. Items are added while the
-- payload holds them; the first one that does not fit gets a "Short
-- payload" note and ends the layout.

local function item(at, width, pf, le, extra)
    local it = { at = at, width = width, pf = pf, le = le }
    for key, value in pairs(extra or {}) do
        it[key] = value
    end
    return it
end

local LE = true

local function repeated(list, first, count, width, pf, text)
    for k = 1, count do
        list[#list + 1] = item(first + (k - 1) * width, width, pf, LE, { k = k, text = text })
    end
    return list
end

local function append(list, items)
    for _, it in ipairs(items) do
        list[#list + 1] = it
    end
    return list
end

local function version_text(range)
    return string.format(" (V%.1f)", range:le_uint() / 10)
end

local layouts = {}

layouts[0] = {
    item(0, 16, f.unused),
    item(16, 1, f.info_system_type),
    item(17, 2, f.info_controller_version, LE, { suffix = version_text }),
    item(19, 2, f.info_gimbal_version, LE, { suffix = version_text }),
    item(21, 12, f.unused),
    item(33, 4, f.info_self_ip),
    item(37, 1, f.unused),
}

layouts[1] = {
    item(0, 1, f.unused),
    item(1, 4, f.gimbal_roll, LE),
    item(5, 4, f.gimbal_pitch, LE),
    item(9, 4, f.gimbal_yaw, LE),
    item(13, 1, f.unused),
    item(14, 8, f.gimbal_lon, LE),
    item(22, 8, f.gimbal_lat, LE),
    item(30, 4, f.gimbal_alt, LE),
    item(34, 4, f.gimbal_distance, LE),
    item(38, 4, f.gimbal_bits, LE, {
        sub = function(node, range)
            for _, pf in ipairs({ f.gimbal_recording, f.gimbal_night, f.gimbal_lamp, f.gimbal_range }) do
                node:add_le(pf, range)
            end
        end,
    }),
}

layouts[3] = {
    item(0, 2, f.unused),
    item(2, 1, f.ack_code),
    item(3, 1, f.ack_command),
}

layouts[4] = {
    item(0, 1, f.cmd_code),
    item(1, 1, f.cmd_seq),
    item(2, 7, f.cmd_args),
    item(9, 1, f.cmd_control),
    item(10, 2, f.unused),
    item(12, 2, f.cmd_pitch, LE),
    item(14, 2, f.cmd_heading, LE),
}

layouts[6] = {
    item(0, 2, f.req_msgid, LE),
    item(2, 7, f.unused),
}

layouts[10] = {
    item(0, 1, f.carrier_gnss),
    item(1, 4, f.carrier_roll, LE),
    item(5, 4, f.carrier_pitch, LE),
    item(9, 4, f.carrier_yaw, LE),
}
repeated(layouts[10], 13, 18, 2, f.carrier_sbus, function(range, k)
    return string.format("S.BUS channel %d: %d", k, range:le_int())
end)
repeated(layouts[10], 49, 9, 2, f.carrier_test, function(range, k)
    return string.format("Test value %d: %d", k, range:le_int())
end)

layouts[20] = {
    item(0, 1, f.param_gps_inst),
    item(1, 2, f.param_gps_x, LE),
    item(3, 2, f.param_gps_y, LE),
    item(5, 2, f.param_gps_z, LE),
    item(7, 1, f.param_imu_inst),
    item(8, 2, f.param_imu_x, LE),
    item(10, 2, f.param_imu_y, LE),
    item(12, 2, f.param_imu_z, LE),
}
repeated(layouts[20], 14, 18, 1, f.param_sbus_map, function(range, k)
    local channel = range:uint()
    return string.format("S.BUS map, function %d: %s", k,
        channel == 0xFF and "none" or string.format("channel %d", channel + 1))
end)
append(layouts[20], {
    item(32, 1, f.param_dhcp),
    item(33, 4, f.param_self_ip),
    item(37, 1, f.param_prefix),
    item(38, 4, f.param_gateway),
    item(42, 1, f.param_service1),
    item(43, 1, f.param_service2),
    item(44, 4, f.param_dest_ip1),
    item(48, 4, f.param_dest_ip2),
    item(52, 2, f.param_src_port1, LE),
    item(54, 2, f.param_src_port2, LE),
    item(56, 2, f.param_dst_port1, LE),
    item(58, 2, f.param_dst_port2, LE),
    item(60, 4, f.param_inverse, LE),
})

layouts[21] = {
    item(0, 4, f.stream_camera_ip),
    item(4, 1, f.stream_type),
}

-- Bytes the layout covers; message 0 may carry more, message 21 carries its
-- text after it.
local function layout_size(layout)
    local last = layout[#layout]
    return last.at + last.width
end

local open_ended = { [0] = true, [21] = true }

local function add_item(tree, tvb, it)
    local range = tvb:range(it.at, it.width)
    local node = it.le and tree:add_le(it.pf, range) or tree:add(it.pf, range)
    if it.text then
        node:set_text(it.text(range, it.k))
    end
    if it.suffix then
        node:append_text(it.suffix(range))
    end
    if it.sub then
        it.sub(node, range)
    end
end

-- Adds the layout's items; returns false when the payload ended too early.
-- A payload cut short by the end of the captured bytes (cut) is not itself
-- short: the frame gets the note instead.
local function add_layout(tree, tvb, length, layout, msgid, cut)
    for _, it in ipairs(layout) do
        if it.at + it.width > length then
            if not cut then
                tree:add_proto_expert_info(e.short_payload, string.format(
                    "Short payload: message %d needs %d bytes, has %d", msgid, layout_size(layout), length))
            end
            return false
        end
        add_item(tree, tvb, it)
    end
    return true
end

-- Details and summaries of single messages, once their layout fitted.

local function command_details(tree, tvb)
    local code = tvb:range(0, 1):uint()
    local argument = tvb:range(2, 1)
    if code == 2 or code == 4 or code == 5 or code == 6 then
        tree:add(f.cmd_switch, argument)
    elseif code == 7 then
        tree:add(f.cmd_mode, argument)
    elseif code == 9 then
        tree:add(f.cmd_zoom_kind, argument)
        if argument:uint() == 0 then
            tree:add_le(f.cmd_zoom_direction, tvb:range(3, 2))
        elseif argument:uint() == 3 then
            tree:add_le(f.cmd_zoom_value, tvb:range(3, 2))
        end
    end
    if code == 0 then
        return string.format("Control: pitch %d, heading %d", tvb:range(12, 2):le_int(), tvb:range(14, 2):le_int())
    end
    return string.format("Command %d (%s), command seq %d", code, command_names[code] or "unknown",
        tvb:range(1, 1):uint())
end

local function stream_details(tree, tvb, length)
    if length == 5 then
        return "Camera and stream parameters, no stream text"
    end
    local range = tvb:range(5, length - 5)
    local text = range:string(ENC_ISO_8859_1)
    tree:add(f.stream_text, range, text)
    local start = 0
    for line in (text .. "\n"):gmatch("([^\n]*)\n") do
        if #line > 0 then
            tree:add(f.stream_address, tvb:range(5 + start, #line), line)
        end
        start = start + #line + 1
    end
    return "Camera and stream parameters"
end

local function ack_summary(tvb)
    local code, command = tvb:range(2, 1):uint(), tvb:range(3, 1):uint()
    return string.format("Ack: command %d %s", command, ack_names[code] or ("unknown code " .. code))
end

local function request_summary(tvb)
    local wanted = tvb:range(0, 2):le_uint()
    return string.format("Request for message %d (%s)", wanted, message_names[wanted] or "unknown")
end

-- Dissects a payload of `length` bytes (tvb is nil when it is empty);
-- returns a one-line summary.
local function dissect_payload(tvb, length, tree, msgid, cut)
    local name = message_names[msgid] or string.format("Message %d", msgid)
    local layout = layouts[msgid]
    if not layout then
        return name
    end
    if not add_layout(tree, tvb, length, layout, msgid, cut) then
        return name .. " (short)"
    end
    local size = layout_size(layout)
    local summary = name
    if msgid == 3 then
        summary = ack_summary(tvb)
    elseif msgid == 4 then
        summary = command_details(tree, tvb)
    elseif msgid == 6 then
        summary = request_summary(tvb)
    elseif msgid == 21 then
        summary = stream_details(tree, tvb, length)
        size = length
    end
    if length > size then
        tree:add(f.extra, tvb:range(size, length - size))
        if not open_ended[msgid] then
            tree:add_proto_expert_info(e.long_payload)
        end
    end
    return summary
end

------------------------------------------------------------------------------
-- Frames

-- Adds the fields of the frame at the start of tvb to the protocol item;
-- crc_start is the first byte the checksum covers (0 serial, 2 UDP).
-- Returns the bytes used and a summary.
local function dissect_frame(tvb, item, crc_start)
    local available = tvb:len()
    if available < HEADER_SIZE then
        item:add(f.trailing, tvb:range(0, available))
        item:add_proto_expert_info(e.truncated, string.format("Frame truncated: %d bytes, the header needs 10",
            available))
        return available, "Truncated frame"
    end
    local sync = item:add(f.sync, tvb:range(0, 2))
    if tvb:range(0, 2):uint() ~= 0xAFE5 then
        sync:add_proto_expert_info(e.no_sync)
    end
    local n = tvb:range(2, 2):le_uint()
    local len_item = item:add_le(f.len, tvb:range(2, 2))
    if n + OVERHEAD > FRAME_LIMIT then
        len_item:add_proto_expert_info(e.too_long, string.format(
            "Frame of %d bytes is longer than a receiver takes (512)", n + OVERHEAD))
    end
    item:add_le(f.reserved, tvb:range(4, 2))
    local seq = tvb:range(6, 2):le_uint()
    item:add_le(f.seq, tvb:range(6, 2))
    local msgid = tvb:range(8, 2):le_uint()
    item:add_le(f.msgid, tvb:range(8, 2))

    local present = math.min(n, available - HEADER_SIZE)
    local payload_tree, payload_tvb = item, nil
    if present > 0 then
        payload_tvb = tvb:range(HEADER_SIZE, present):tvb()
        payload_tree = item:add(f.payload, tvb:range(HEADER_SIZE, present))
    end
    local summary = string.format("Seq=%d %s", seq, dissect_payload(payload_tvb, present, payload_tree, msgid,
        present < n))

    if n + OVERHEAD > available then
        item:add_proto_expert_info(e.truncated, string.format("Frame truncated: %d of %d bytes present",
            available, n + OVERHEAD))
        local used = HEADER_SIZE + present
        if used < available then
            item:add(f.trailing, tvb:range(used, available - used))
        end
        summary = summary .. " [TRUNCATED]"
        item:append_text(", " .. summary)
        return available, summary
    end

    local crc_range = tvb:range(HEADER_SIZE + n, 2)
    local stored = crc_range:uint()
    local calculated = crc16(tvb:raw(crc_start, HEADER_SIZE + n - crc_start))
    local crc_item = item:add(f.crc, crc_range)
    item:add(f.crc_status, crc_range, stored == calculated and 1 or 0):set_generated()
    item:add(f.crc_calculated, crc_range, calculated):set_generated()
    if stored ~= calculated then
        crc_item:add_proto_expert_info(e.crc_bad, string.format("Bad checksum: 0x%04x, calculated 0x%04x",
            stored, calculated))
        summary = summary .. " [BAD CHECKSUM]"
    end
    item:append_text(", " .. summary)
    return n + OVERHEAD, summary
end

local function set_info(pinfo, text)
    pinfo.cols.protocol:set("Quorvex")
    pinfo.cols.info:set(text)
end

local WRAPPER_SYNC = 0x5BA4F11A

-- A UDP datagram: wrapped messages one after the other; returns their summaries.
local function dissect_datagram(tvb, tree)
    local total = tvb:len()
    local offset = 0
    local summaries = {}
    while offset < total do
        local remaining = total - offset
        if remaining < WRAPPER_SIZE or tvb:range(offset, 4):uint() ~= WRAPPER_SYNC then
            local node = tree:add(quorvex, tvb:range(offset, remaining))
            node:add(f.trailing, tvb:range(offset, remaining))
            node:add_proto_expert_info(e.trailing, offset == 0 and "Datagram does not start with the wrapper sync"
                or "Bytes after the wrapped messages")
            summaries[#summaries + 1] = offset == 0 and "Not a wrapped message" or "Trailing bytes"
            break
        end
        local wrapped = tvb:range(offset + 4, 2):le_uint()
        -- a receiver takes at least 7 bytes for a message, whatever its length says
        local size = math.min(math.max(wrapped, MIN_WRAPPED), remaining)
        local node = tree:add(quorvex, tvb:range(offset, size))
        local wrapper = node:add(f.wrapper, tvb:range(offset, WRAPPER_SIZE))
        wrapper:set_text(string.format("Wrapper, length %d", wrapped))
        wrapper:add(f.wrapper_sync, tvb:range(offset, 4))
        local len_item = wrapper:add_le(f.wrapper_len, tvb:range(offset + 4, 2))
        if wrapped > FRAME_LIMIT then
            len_item:add_proto_expert_info(e.wrapper_bad, "Wrapped length above 512: a receiver drops it")
        elseif wrapped > remaining then
            len_item:add_proto_expert_info(e.wrapper_bad, "Wrapped length beyond the datagram")
        elseif wrapped < MIN_WRAPPED then
            len_item:add_proto_expert_info(e.wrapper_bad, "Wrapped length below 7: a receiver reads 7 bytes")
        end
        local frame_bytes = size - WRAPPER_SIZE
        if frame_bytes > 0 then
            local frame_tvb = tvb:range(offset + WRAPPER_SIZE, frame_bytes):tvb()
            if frame_bytes >= 4 and frame_tvb:range(2, 2):le_uint() + OVERHEAD + WRAPPER_SIZE > wrapped then
                len_item:add_proto_expert_info(e.wrapper_bad,
                    "Wrapped length shorter than its frame: a receiver drops it")
            end
            local used, summary = dissect_frame(frame_tvb, node, 2)
            summaries[#summaries + 1] = summary
            if used < frame_bytes then
                node:add(f.wrapper_ignored, tvb:range(offset + WRAPPER_SIZE + used, frame_bytes - used))
            end
        else
            node:add_proto_expert_info(e.truncated, "Wrapper without a frame")
            summaries[#summaries + 1] = "Wrapper without a frame"
        end
        offset = offset + size
    end
    return table.concat(summaries, "; ")
end

function quorvex.dissector(tvb, pinfo, tree)
    set_info(pinfo, dissect_datagram(tvb, tree))
    return tvb:len()
end

local function heuristic(tvb, pinfo, tree)
    if tvb:len() < WRAPPER_SIZE + OVERHEAD or tvb:range(0, 4):uint() ~= WRAPPER_SYNC
        or tvb:range(6, 2):uint() ~= 0xAFE5 then
        return false
    end
    quorvex.dissector(tvb, pinfo, tree)
    return true
end

------------------------------------------------------------------------------
-- Console captures (LINKTYPE_USER0)

-- The bytes behind the capture header: a frame, a datagram of the UDP link,
-- or bytes that are neither (dropped noise). Returns a summary.
local function dissect_link_bytes(tvb, tree, link)
    local is_udp = link:sub(1, 4) == "udp "
    if is_udp and tvb:len() >= 4 and tvb:range(0, 4):uint() == WRAPPER_SYNC then
        return dissect_datagram(tvb, tree)
    end
    if tvb:len() >= 2 and tvb:range(0, 2):uint() == 0xAFE5 then
        local _, summary = dissect_frame(tvb, tree:add(quorvex, tvb:range(0, tvb:len())), is_udp and 2 or 0)
        return summary
    end
    tree:add(f.cap_data, tvb:range(0, tvb:len()))
    return string.format("%d bytes", tvb:len())
end

function capture.dissector(tvb, pinfo, tree)
    local total = tvb:len()
    local item = tree:add(capture, tvb:range(0, math.min(total, 2)))
    local function header_truncated()
        item:add_proto_expert_info(ce.truncated)
        set_info(pinfo, "Capture header truncated")
        return total
    end
    if total < 2 then
        return header_truncated()
    end
    local kind = tvb:range(0, 1):uint()
    item:add(f.cap_kind, tvb:range(0, 1))
    local name_len = tvb:range(1, 1):uint()
    item:add(f.cap_link_len, tvb:range(1, 1))
    local offset = 2
    if offset + name_len > total then
        return header_truncated()
    end
    local link = ""
    if name_len > 0 then
        local range = tvb:range(offset, name_len)
        link = range:string(ENC_UTF_8)
        item:add(f.cap_link, range, link)
    end
    offset = offset + name_len

    local reason
    if kind == 2 then
        if offset >= total then
            return header_truncated()
        end
        local reason_len = tvb:range(offset, 1):uint()
        item:add(f.cap_reason_len, tvb:range(offset, 1))
        offset = offset + 1
        if offset + reason_len > total then
            return header_truncated()
        end
        reason = ""
        if reason_len > 0 then
            local range = tvb:range(offset, reason_len)
            reason = range:string(ENC_UTF_8)
            item:add(f.cap_reason, range, reason)
        end
        offset = offset + reason_len
        item:add_proto_expert_info(ce.dropped, "Dropped by the console: " .. reason)
    end
    item:set_len(offset)
    item:append_text(string.format(", %s, %s", capture_kinds[kind] or ("kind " .. kind), link))

    if kind == 0 then
        pinfo.cols.src:set("console")
        pinfo.cols.dst:set(link)
    else
        pinfo.cols.src:set(link)
        pinfo.cols.dst:set("console")
    end

    local summary = "no bytes"
    if offset < total then
        summary = dissect_link_bytes(tvb:range(offset, total - offset):tvb(), tree, link)
    end
    if reason then
        summary = string.format("Dropped (%s): %s", reason, summary)
    end
    set_info(pinfo, summary)
    return total
end

------------------------------------------------------------------------------
-- Registration

DissectorTable.get("udp.port"):add(UDP_PORT, quorvex)
quorvex:register_heuristic("udp", heuristic)

local user0 = (wtap_encaps and wtap_encaps.USER0) or (wtap and wtap.USER0)
DissectorTable.get("wtap_encap"):add(user0, capture)
