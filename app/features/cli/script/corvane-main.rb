#!/usr/bin/env ruby
# Corvane CLI and MCP bridge.
# Installed by Corvane; safe to replace on application updates.

# MCP hosts often start this with an empty environment: UTF-8 whatever the locale says.
Encoding.default_external = Encoding::UTF_8
Encoding.default_internal = nil
ARGV.map! { |argument| argument.dup.force_encoding(Encoding::UTF_8) }
$stdin.set_encoding(Encoding::UTF_8)
$stdout.set_encoding(Encoding::UTF_8)
$stderr.set_encoding(Encoding::UTF_8)

require "json"
require "securerandom"
require "fileutils"
require "open3"
require "etc"

class CliError < StandardError; end

def user_home
  home = ENV["HOME"]
  return home if home && home.start_with?("/")
  Etc.getpwuid(Process.uid).dir
end

def data_home
  folder = ENV["XDG_DATA_HOME"]
  folder && folder.start_with?("/") ? folder : File.join(user_home, ".local", "share")
end

def tools_root
  current = File.join(data_home, "Corvane", "Tools")
  former = File.join(data_home, "Brevik", "Tools")
  !File.directory?(current) && File.directory?(former) ? former : current
end

ROOT = tools_root
REQUESTS = File.join(ROOT, "requests")
RESPONSES = File.join(ROOT, "responses")
RUNTIME = File.join(ROOT, "runtime.json")
CLIENT_ID = "corvane-cli"
LEGACY_CLIENT_ID = "brevik-cli"
CONTROL_ID = SecureRandom.uuid.downcase
KEYCHAIN_SERVICE = "com.corvane.terminal.tool-access"
DEFAULT_TIMEOUT = 3
# A playback may wait up to 45 s for the user's confirmation before its one answer comes; with
# no application running there is nothing to wait for beyond the usual timeout.
PLAYBACK_TIMEOUT = 50
DETACHED_REQUEST_SECONDS = 30

# state.json lives in the user's runtime folder when there is one, else in the tool folder.
def state_candidates
  candidates = []
  runtime = ENV["XDG_RUNTIME_DIR"]
  if runtime && runtime.start_with?("/") && File.directory?(runtime)
    candidates << File.join(runtime, "corvane", "state.json")
  elsif runtime.nil? || runtime.empty?
    fallback = "/run/user/#{Process.uid}"
    candidates << File.join(fallback, "corvane", "state.json") if File.directory?(fallback)
  end
  candidates << File.join(ROOT, "state.json")
end

def state_path
  candidates = state_candidates
  candidates.find { |path| File.file?(path) } || candidates.first
end

def monotonic_now
  Process.clock_gettime(Process::CLOCK_MONOTONIC)
end

def to_number(value)
  return value.to_f if value.is_a?(Numeric)
  Float(value.to_s.strip)
rescue ArgumentError, TypeError
  0.0
end

def to_integer(value)
  number = to_number(value)
  number.finite? ? number.to_i : 0
end

def prepare_tool_folders
  FileUtils.mkdir_p(REQUESTS)
  FileUtils.mkdir_p(RESPONSES)
  [ROOT, REQUESTS, RESPONSES].each { |folder| File.chmod(0o700, folder) }
end

# The session bus secret-tool talks to: the environment's, else the login session's own socket
# (MCP hosts often start servers with an empty environment).
def keyring_environment
  address = ENV["DBUS_SESSION_BUS_ADDRESS"]
  return {} if address && !address.empty?
  runtime = ENV["XDG_RUNTIME_DIR"]
  folders = runtime && runtime.start_with?("/") ? [runtime] : []
  folders << "/run/user/#{Process.uid}"
  bus = folders.map { |folder| File.join(folder, "bus") }.find { |path| File.socket?(path) }
  bus ? { "DBUS_SESSION_BUS_ADDRESS" => "unix:path=#{bus}" } : {}
end

# The client token from the Secret Service; the tool runs without a shell. Gives the token (nil
# when none is stored or it cannot be read) and, when the Secret Service could not be asked, why.
def access_token
  environment = keyring_environment
  problem = nil
  [CLIENT_ID, LEGACY_CLIENT_ID].each do |account|
    begin
      output, errors, status = Open3.capture3(environment, "secret-tool", "lookup", "service", KEYCHAIN_SERVICE,
                                              "account", account, stdin_data: "")
    rescue SystemCallError => failure
      return [nil, "secret-tool: #{failure.message}"]
    end
    token = output.strip
    return [token, nil] if status.success? && !token.empty?
    # A missing entry fails quietly; anything said means the Secret Service was not reached.
    reason = errors.to_s.strip.lines.first.to_s.strip
    problem ||= reason unless reason.empty?
  end
  [nil, problem]
end

ACCESS_DENIED = "Tool writes are turned off, or this client is not paired."

# A refusal for want of a token that could not be read says so, rather than blaming pairing.
def keyring_refusal(response, problem)
  return response if problem.nil? || !response.is_a?(Hash) || response["ok"] == true
  return response unless response["error"] == ACCESS_DENIED
  response.merge("error" => "Corvane's tool token cannot be read: the keyring cannot be reached (#{problem}). " \
                            "Reads work without it; writes need it.")
end

def read_state
  path = state_path
  raise CliError, "Corvane is not publishing tool state yet. Open Corvane first." unless File.file?(path)
  JSON.parse(File.read(path, encoding: "UTF-8"))
end

# Whether the application named in its run data runs: true, false (no run data, or its process
# is gone) or nil (run data unreadable).
def application_running
  runtime = JSON.parse(File.read(RUNTIME, encoding: "UTF-8"))
  pid = runtime["pid"]
  return nil unless pid.is_a?(Integer) && pid > 0
  process_outcome(pid).nil?
rescue Errno::ENOENT
  false
rescue JSON::ParserError, SystemCallError, TypeError, NoMethodError
  nil
end

# The state file is live only while the application that wrote it runs: its run data names a
# live process of the same run (the event cursor's epoch). Else why the state is old, or nil.
def stale_state_notice(state)
  running = application_running
  cursor = state["eventCursor"]
  written_by = cursor.is_a?(Hash) && cursor["appEpoch"].is_a?(String) ? cursor["appEpoch"].downcase : nil
  epoch = running ? running_app_epoch : nil
  return nil if running.nil? || (running && (written_by.nil? || epoch.nil? || epoch.downcase == written_by))
  updated = state["updatedAt"].is_a?(String) ? " at #{state["updatedAt"]}" : ""
  return "Corvane restarted and has not published its state yet: this is the last state of its former run#{updated}, not live." if running
  "Corvane is not running: this is the last state it published#{updated}, not live. Open Corvane for live state."
end

# A read's JSON answer with its freshness: `live`, and `staleNotice` when it is not.
def with_freshness(payload, state)
  notice = stale_state_notice(state)
  payload.merge("live" => notice.nil?).tap { |out| out["staleNotice"] = notice if notice }
end

# A read's text answer on the command line: the text as it is, the notice on standard error.
def warn_if_stale(state)
  notice = stale_state_notice(state)
  $stderr.puts(notice) if notice
end

def state_tabs(state)
  tabs = state["tabs"]
  tabs.is_a?(Array) ? tabs : []
end

def select_tab(state, selector)
  tabs = state_tabs(state)
  found =
    if selector.nil? || selector.to_s.empty? || selector == "selected"
      tabs.find { |tab| tab["isSelected"] == true } || tabs.first
    elsif selector.to_s.match?(/\A[0-9]+\z/)
      tabs.find { |tab| tab["index"] == selector.to_i }
    else
      text = selector.to_s
      tabs.find do |tab|
        id = tab["id"].to_s
        id == text || id.start_with?(text) || tab["title"] == text
      end
    end
  return found if found
  quoted = selector.nil? ? "nil" : "\"#{selector}\""
  raise CliError, "No Corvane tab matched #{quoted}."
end

def text_tail(text, limit)
  text = text.to_s
  return text if limit.nil?
  count = to_integer(limit)
  return "" if count <= 0
  characters = text.each_char.to_a
  characters.length <= count ? text : characters.last(count).join
end

def limit_value(limit)
  limit.nil? ? nil : to_integer(limit)
end

def text_payload(state, tab, field, limit)
  whole = tab[field].to_s
  tail = text_tail(whole, limit)
  {
    "schemaVersion" => state["schemaVersion"],
    "app" => state["app"],
    "version" => state["version"],
    "snapshotSequence" => state["snapshotSequence"],
    "tabID" => tab["id"],
    "shellName" => tab["shellName"],
    "currentDirectory" => tab["currentDirectory"],
    "selectedTabID" => state["selectedTabID"],
    "field" => field,
    "text" => tail,
    "textCharacters" => whole.length,
    "returnedCharacters" => tail.length,
    "limit" => limit_value(limit),
    "truncated" => !limit.nil? && whole.length > limit_value(limit)
  }
end

TAB_SUMMARY_KEYS = %w[id index title subtitle currentDirectory shellName sessionTunnelStatus aiControlled
                      aiLeaseExpiresAt aiRequiresTakeover agent runtime isSelected state columns rows updatedAt].freeze

def tab_summaries(state)
  state_tabs(state).map { |tab| TAB_SUMMARY_KEYS.each_with_object({}) { |key, out| out[key] = tab[key] if tab.key?(key) } }
end

def tabs_payload(state)
  {
    "schemaVersion" => state["schemaVersion"],
    "app" => state["app"],
    "version" => state["version"],
    "snapshotSequence" => state["snapshotSequence"],
    "selectedTabID" => state["selectedTabID"],
    "eventCursor" => state["eventCursor"],
    "sessions" => state["sessions"],
    "tabs" => tab_summaries(state)
  }
end

def tunnels_payload(state)
  tunnels = state_tabs(state).select { |tab| tab.key?("sessionTunnelStatus") && !tab["sessionTunnelStatus"].nil? }.map do |tab|
    status = tab["sessionTunnelStatus"].is_a?(Hash) ? tab["sessionTunnelStatus"].dup : { "status" => tab["sessionTunnelStatus"] }
    status.merge("tabID" => tab["id"], "tabIndex" => tab["index"], "tabTitle" => tab["title"], "tabShellName" => tab["shellName"])
  end
  {
    "schemaVersion" => state["schemaVersion"],
    "app" => state["app"],
    "version" => state["version"],
    "snapshotSequence" => state["snapshotSequence"],
    "selectedTabID" => state["selectedTabID"],
    "sessionTunnels" => tunnels
  }
end

def presets_payload(state)
  {
    "schemaVersion" => state["schemaVersion"],
    "snapshotSequence" => state["snapshotSequence"],
    "app" => state["app"],
    "version" => state["version"],
    "sessionTunnelPresets" => state["sessionTunnelPresets"] || []
  }
end

QUERY_FILTERS = {
  "risk" => { "read_only" => "read_only", "readonly" => "read_only", "read" => "read_only",
              "mutating" => "mutating", "mutation" => "mutating", "write" => "mutating",
              "dangerous" => "dangerous", "danger" => "dangerous", "destructive" => "dangerous",
              "unknown" => "unknown", "unclear" => "unknown" },
  "lifecycle" => { "running" => "running", "succeeded" => "succeeded", "success" => "succeeded", "ok" => "succeeded",
                   "failed" => "failed", "failure" => "failed", "error" => "failed",
                   "interrupted" => "interrupted", "interrupt" => "interrupted", "superseded" => "superseded",
                   "completed_unknown_status" => "completed_unknown_status", "unknown" => "completed_unknown_status" },
  "boundary" => { "high" => "high", "medium" => "medium", "med" => "medium", "low" => "low" }
}.freeze
QUERY_KEYS = { "risk" => "risk", "risk_level" => "risk", "state" => "lifecycle", "lifecycle" => "lifecycle",
               "lifecycle_state" => "lifecycle", "boundary" => "boundary", "boundary_confidence" => "boundary" }.freeze
FILTER_FIELDS = { "risk" => "commandRiskLevel", "lifecycle" => "commandLifecycleState",
                  "boundary" => "commandBoundaryConfidence" }.freeze

def command_query_filters(query)
  return nil if query.nil? || query.to_s.strip.empty?
  filters = { "risk" => [], "lifecycle" => [], "boundary" => [], "text" => [] }
  query.to_s.split(/\s+/).reject(&:empty?).each do |word|
    key, value = word.split(":", 2)
    group = value && !value.empty? ? QUERY_KEYS[key.downcase] : nil
    filter = group && QUERY_FILTERS[group][value.downcase.tr("-", "_")]
    if filter
      filters[group] << filter unless filters[group].include?(filter)
    else
      filters["text"] << word
    end
  end
  filters
end

def summary_text(value)
  case value
  when Hash then value.map { |key, inner| "#{key} #{summary_text(inner)}" }.join(" ")
  when Array then value.map { |inner| summary_text(inner) }.join(" ")
  else value.to_s
  end
end

def searchable_text(block)
  parts = []
  %w[command workingDirectory outputTail].each { |key| parts << block[key].to_s if block.key?(key) && !block[key].nil? }
  parts << summary_text(block["outputSummary"]) if block.key?("outputSummary") && !block["outputSummary"].nil?
  %w[commandLifecycleState commandRiskLevel].each { |key| parts << block[key].to_s if block.key?(key) && !block[key].nil? }
  parts << Array(block["commandRiskReasons"]).join(" ") if block.key?("commandRiskReasons") && !block["commandRiskReasons"].nil?
  %w[commandStartSource completionSource commandBoundaryConfidence].each do |key|
    parts << block[key].to_s if block.key?(key) && !block[key].nil?
  end
  if block.key?("commandBoundaryReasons") && !block["commandBoundaryReasons"].nil?
    parts << Array(block["commandBoundaryReasons"]).join(" ")
  end
  parts.join("\n").downcase
end

def block_matches?(block, filters)
  return true if filters.nil?
  FILTER_FIELDS.each do |group, field|
    next if filters[group].empty?
    return false unless filters[group].include?(block[field])
  end
  text = searchable_text(block)
  filters["text"].all? { |term| text.include?(term.downcase) }
end

def commands_payload(state, tab, limit, query)
  blocks = tab["commandBlocks"].is_a?(Array) ? tab["commandBlocks"] : []
  filters = command_query_filters(query)
  matching = blocks.select { |block| block_matches?(block, filters) }
  limit_number = limit_value(limit)
  commands = matching.map do |block|
    stored = block["outputTail"].to_s
    tail = text_tail(stored, limit)
    total = block["outputCharacterCount"].is_a?(Numeric) ? block["outputCharacterCount"] : stored.length
    copy = block.dup
    copy["outputTail"] = tail
    copy.merge("outputTailCharacters" => stored.length, "outputTailReturnedCharacters" => tail.length,
               "outputTailLimit" => limit_number, "outputTailTruncated" => !limit.nil? && stored.length > limit_number,
               "outputTailStoredTruncated" => total > stored.length)
  end
  {
    "schemaVersion" => state["schemaVersion"],
    "app" => state["app"],
    "version" => state["version"],
    "snapshotSequence" => state["snapshotSequence"],
    "tabID" => tab["id"],
    "shellName" => tab["shellName"],
    "currentDirectory" => tab["currentDirectory"],
    "selectedTabID" => state["selectedTabID"],
    "commandCount" => blocks.length,
    "filteredCommandCount" => matching.length,
    "returnedCommandCount" => matching.length,
    "commandQuery" => filters.nil? ? nil : query,
    "commandQueryFilters" => filters,
    "outputTailLimit" => limit_number,
    "diagnostics" => tab["commandDiagnostics"] || {},
    "commands" => commands
  }
end

NO_TOKEN_ACTIONS = %w[report_agent_state wait_session list_attention].freeze
# Requests that act on the window: the application carries them out only until the caller
# stops waiting, and only in the run they were written for.
ACTING_ACTIONS = %w[preview takeover_tab renew_tab_control release_tab create_tab open_ssh_profile play_shortcut
                    save_shortcut input send_text send_key send_mouse start_session_tunnel stop_session_tunnel].freeze

# The epoch of the running application, from its run data; none while no live run is published.
def running_app_epoch
  runtime = JSON.parse(File.read(RUNTIME, encoding: "UTF-8"))
  epoch = runtime["appEpoch"]
  pid = runtime["pid"]
  return nil unless epoch.is_a?(String) && epoch.match?(UUID_PATTERN) && pid.is_a?(Integer) && pid > 0
  process_outcome(pid).nil? ? epoch : nil
rescue JSON::ParserError, SystemCallError, TypeError, NoMethodError
  nil
end

def playback_timeout
  running_app_epoch ? PLAYBACK_TIMEOUT : DEFAULT_TIMEOUT
end

# The last moment the request may still be carried out, in whole seconds (rounded up).
def request_deadline(seconds)
  Time.at((Time.now.to_f + seconds).ceil).utc.strftime("%Y-%m-%dT%H:%M:%SZ")
end

def token_needed?(action, fields)
  return false if NO_TOKEN_ACTIONS.include?(action)
  request = fields["projectRequest"]
  !(action == "project_layout" && request.is_a?(Hash) && request["operation"] == "list")
end

def remove_file(path)
  File.delete(path)
rescue SystemCallError
  nil
end

NOT_RUNNING_MESSAGE = "Corvane is not running, so nothing carried out the tool request. Open Corvane first."

# The one exchange with the application: a private request file, then its response file.
def send_request(action, fields = {}, timeout = DEFAULT_TIMEOUT, keep_unanswered: false)
  seconds = to_number(timeout.nil? ? DEFAULT_TIMEOUT : timeout)
  raise CliError, "timeout must be positive." unless seconds.finite? && seconds > 0
  prepare_tool_folders
  id = SecureRandom.uuid.downcase
  record = { "id" => id, "action" => action }
  fields.each { |key, value| record[key] = value unless value.nil? }
  record["clientID"] = CLIENT_ID
  record["controlID"] = CONTROL_ID
  if ACTING_ACTIONS.include?(action)
    # A request left for the application after this process stops waiting keeps the usual grace.
    record["deadline"] = request_deadline(keep_unanswered ? [seconds, DETACHED_REQUEST_SECONDS].max : seconds)
    epoch = running_app_epoch
    record["appEpoch"] = epoch if epoch
  end
  keyring_problem = nil
  if token_needed?(action, fields)
    token, keyring_problem = access_token
    record["authToken"] = token if token
  end
  request_path = File.join(REQUESTS, "#{id}.json")
  response_path = File.join(RESPONSES, "#{id}.json")
  # With the application gone nobody would answer: say so at once and leave no request behind.
  if action != "wait_session" && application_running == false && File.file?(RUNTIME)
    raise CliError, NOT_RUNNING_MESSAGE
  end
  private_tool_request(request_path, record)
  answered = false
  begin
    deadline = monotonic_now + seconds
    last_check = nil
    loop do
      if File.file?(response_path)
        text = File.read(response_path, encoding: "UTF-8")
        remove_file(response_path)
        answered = true
        return keyring_refusal(JSON.parse(text), keyring_problem)
      end
      if action == "wait_session" && (last_check.nil? || monotonic_now - last_check >= RUNTIME_CHECK_INTERVAL)
        last_check = monotonic_now
        result = wait_runtime_result(id, fields["waitSpec"])
        if result
          answered = true
          remove_file(request_path)
          remove_file(response_path)
          return result
        end
      end
      break if monotonic_now >= deadline
      sleep 0.05
    end
    raise CliError, NOT_RUNNING_MESSAGE unless application_running
    raise CliError, "Corvane did not answer the tool request in time."
  ensure
    unless answered
      abandon_wait(id) if action == "wait_session"
      # A request nobody waits for any more carries the client's token: it goes too.
      remove_file(request_path) unless keep_unanswered
      remove_file(response_path) if %w[project_layout wait_session].include?(action)
    end
  end
end

def print_json(value)
  $stdout.write(JSON.pretty_generate(value) + "\n")
end

def print_text(text)
  text = text.to_s
  $stdout.write(text.end_with?("\n") ? text : text + "\n")
end

def response_message(response)
  message = response["message"]
  message.nil? ? "ok" : message.to_s
end

def failure_message(response, fallback = "request failed")
  error = response.is_a?(Hash) ? response["error"] : nil
  error.nil? || error.to_s.empty? ? fallback : error.to_s
end

def print_action_result(response, json)
  if json
    print_json(response)
    return 0
  end
  if response["ok"] == true
    print_text(response_message(response))
    0
  else
    $stderr.puts(failure_message(response))
    1
  end
end

COMMON_OPTIONS = { "--tab" => "tab", "-t" => "tab", "--chars" => "chars", "-c" => "chars", "--query" => "query",
                   "-q" => "query", "--timeout" => "timeout" }.freeze

def parse_common(arguments)
  options = { "json" => false }
  rest = []
  index = 0
  while index < arguments.length
    word = arguments[index]
    if COMMON_OPTIONS.key?(word)
      raise CliError, "#{word} needs a value." if index + 1 >= arguments.length
      options[COMMON_OPTIONS[word]] = arguments[index + 1]
      index += 2
    elsif word == "--json"
      options["json"] = true
      index += 1
    else
      rest << word
      index += 1
    end
  end
  check_chars(options["chars"], "--chars") if options.key?("chars")
  [options, rest]
end

# A character limit is a whole number, 0 or more.
def check_chars(value, name)
  return if value.nil?
  return if value.is_a?(Integer) && value >= 0
  return if value.is_a?(String) && value.strip.match?(/\A[0-9]+\z/)

  raise CliError, "#{name} takes a whole number of characters, 0 or more; #{JSON.generate(value)} is not one."
end

# Commands that take nothing but options say so about any other word.
def no_words(command, rest, accepted)
  return if rest.empty?
  raise CliError, "Unknown option for #{command}: #{rest.first} (#{command} takes #{accepted})."
end

def command_read(field, arguments)
  options, rest = parse_common(arguments)
  no_words(field, rest, "--tab SELECTOR, --chars N and --json")
  state = read_state
  tab = select_tab(state, options["tab"])
  if options["json"]
    print_json(with_freshness(text_payload(state, tab, field, options["chars"]), state))
  else
    warn_if_stale(state)
    print_text(text_tail(tab[field], options["chars"]))
  end
  0
end

def command_commands(arguments)
  options, rest = parse_common(arguments)
  no_words("commands", rest, "--tab SELECTOR, --chars N and --query QUERY")
  state = read_state
  tab = select_tab(state, options["tab"])
  print_json(with_freshness(commands_payload(state, tab, options["chars"], options["query"]), state))
  0
end

def command_action(action, fields, options)
  print_action_result(send_request(action, fields, options["timeout"]), options["json"])
end

def command_input(arguments)
  options, rest = parse_common(arguments)
  raise CliError, "input requires text." if rest.empty?
  command_action("input", { "tab" => options["tab"], "text" => rest.join(" ") }, options)
end

def command_key(arguments)
  options, rest = parse_common(arguments)
  raise CliError, "key requires a key name, for example enter or ctrl-c." if rest.empty?
  command_action("send_key", { "tab" => options["tab"], "key" => rest.first }, options)
end

def command_tab(arguments)
  options, rest = parse_common(arguments)
  directory = rest.join(" ")
  # A relative folder is the caller's, as in any shell command.
  directory = File.expand_path(directory) unless directory.empty? || directory.start_with?("/", "~", "file:")
  command_action("create_tab", { "directory" => directory.empty? ? nil : directory }, options)
end

def command_ssh(arguments)
  options, rest = parse_common(arguments)
  profile = rest.join(" ")
  raise CliError, "ssh requires a saved SSH profile name." if profile.empty?
  command_action("open_ssh_profile", { "profile" => profile }, options)
end

def command_tunnels(_arguments)
  state = read_state
  print_json(with_freshness(tunnels_payload(state), state))
  0
end

def command_tunnel(arguments)
  options, rest = parse_common(arguments)
  subcommand = rest.shift
  case subcommand
  when nil, "list"
    state = read_state
    print_json(with_freshness(tunnels_payload(state), state))
    0
  when "presets", "history"
    state = read_state
    print_json(with_freshness(presets_payload(state), state))
    0
  when "start"
    start = {}
    index = 0
    while index < rest.length
      word = rest[index]
      key = { "--target-host" => "targetHost", "--target-port" => "targetPort", "--local-port" => "localPort",
              "--name" => "tunnelName" }[word]
      raise CliError, "unknown tunnel start option: #{word}" unless key
      start[key] = rest[index + 1]
      index += 2
    end
    raise CliError, "tunnel start requires --target-host." if start["targetHost"].nil? || start["targetHost"].empty?
    target_port = start["targetPort"].nil? ? 0 : to_integer(start["targetPort"])
    raise CliError, "tunnel start requires --target-port." unless target_port > 0
    local_port = start["localPort"].nil? ? 0 : to_integer(start["localPort"])
    raise CliError, "tunnel start requires --local-port." unless local_port > 0
    command_action("start_session_tunnel",
                   { "tab" => options["tab"], "tunnelName" => start["tunnelName"], "targetHost" => start["targetHost"],
                     "targetPort" => target_port, "localPort" => local_port }, options)
  when "stop"
    command_action("stop_session_tunnel", { "tab" => options["tab"] }, options)
  else
    raise CliError, "unknown tunnel subcommand: #{subcommand}"
  end
end

def command_shortcuts(arguments)
  options, = parse_common(arguments)
  response = send_request("list_shortcuts", {}, options["timeout"])
  unless response["ok"] == true
    $stderr.puts(failure_message(response))
    return 1
  end
  if options["json"]
    print_json(response)
    return 0
  end
  Array(response["shortcuts"]).each do |entry|
    flags = []
    flags << "touch-id" if entry["requiresUserAuthentication"] == true
    flags << "ai-off" if entry["allowsAutomationPlayback"] == false
    line = [entry["title"], entry["id"], entry["canPlay"] == true ? "playable" : "blocked"].join("\t")
    line += "\t" + flags.join(",") unless flags.empty?
    print_text(line)
  end
  0
end

def command_shortcut_save(arguments)
  title = nil
  replace = nil
  steps = []
  send_return = true
  touch_id = false
  automation = true
  timeout = nil
  json = false
  index = 0
  while index < arguments.length
    word = arguments[index]
    case word
    when "--title", "--replace", "--step", "--timeout"
      raise CliError, "#{word} needs a value." if index + 1 >= arguments.length
      value = arguments[index + 1]
      case word
      when "--title" then title = value
      when "--replace" then replace = value
      when "--step" then steps << value
      else timeout = value
      end
      index += 2
      next
    when "--no-return" then send_return = false
    when "--touch-id" then touch_id = true
    when "--no-automation" then automation = false
    when "--json" then json = true
    else raise CliError, "Unknown shortcut save option: #{word}"
    end
    index += 1
  end
  raise CliError, "shortcut save requires --title." if title.nil? || title.strip.empty?
  raise CliError, "shortcut save requires at least one --step." if steps.empty?
  fields = { "shortcut" => title, "steps" => steps.map { |text| { "text" => text, "sendReturn" => send_return } },
             "replace" => replace, "requiresUserAuthentication" => touch_id ? true : nil,
             "allowsAutomationPlayback" => automation ? nil : false }
  print_action_result(send_request("save_shortcut", fields, timeout), json)
end

def command_shortcut(arguments)
  return command_shortcut_save(arguments.drop(1)) if arguments.first == "save"
  options, rest = parse_common(arguments)
  title = rest.join(" ")
  raise CliError, "shortcut requires a recorded shortcut title." if title.empty?
  options["timeout"] ||= playback_timeout
  command_action("play_shortcut", { "tab" => options["tab"], "shortcut" => title }, options)
end

# --- MCP ---

def mcp_schema(properties, required = [])
  schema = { "type" => "object", "properties" => properties }
  schema["required"] = required unless required.empty?
  schema
end

STRING = { "type" => "string" }.freeze
NUMBER = { "type" => "number" }.freeze
BOOLEAN = { "type" => "boolean" }.freeze
TIMEOUT = { "type" => "number", "description" => "Seconds to wait for the answer (default 3)." }.freeze
TAB_SELECTOR = { "type" => "string", "description" => "selected, an index from 1, an id prefix or a title" }.freeze

def lease_tool(name)
  { "name" => name,
    "description" => "#{name}: use a tab UUID from list_tabs. Takeover locks human input for a renewable " \
                     "120-second lease. Read help first and release the tab when finished.",
    "inputSchema" => mcp_schema({ "tab" => STRING, "timeout" => TIMEOUT }, ["tab"]) }
end

MAIN_MCP_TOOLS = [
  { "name" => "help",
    "description" => "Read this first: how to take over a tab, send input in the background, renew, " \
                     "handle an unlock, where input archives go, and how to release.",
    "inputSchema" => mcp_schema({}) },
  lease_tool("takeover_tab"),
  lease_tool("renew_tab_control"),
  lease_tool("release_tab"),
  { "name" => "list_tabs",
    "description" => "Terminal tabs with ids, titles, selection, size, working directory and detected shell. " \
                     "metadata adds schema and version data.",
    "inputSchema" => mcp_schema({ "metadata" => BOOLEAN }) },
  { "name" => "read_screen", "description" => "The latest visible screen of a tab.",
    "inputSchema" => mcp_schema({ "tab" => TAB_SELECTOR, "chars" => { "type" => "integer" }, "metadata" => BOOLEAN }) },
  { "name" => "read_history", "description" => "The scrollback of a tab.",
    "inputSchema" => mcp_schema({ "tab" => TAB_SELECTOR, "chars" => { "type" => "integer" }, "metadata" => BOOLEAN }) },
  { "name" => "read_commands",
    "description" => "Recent structured command blocks of a tab. The query supports risk:, lifecycle: or state:, " \
                     "boundary: and text terms, for example \"risk:dangerous lifecycle:failed rm\".",
    "inputSchema" => mcp_schema({ "tab" => TAB_SELECTOR,
                                  "chars" => { "type" => "integer", "description" => "tail characters per command output" },
                                  "query" => STRING }) },
  { "name" => "create_tab", "description" => "Opens a new local tab, optionally in an existing directory.",
    "inputSchema" => mcp_schema({ "directory" => STRING, "timeout" => TIMEOUT, "metadata" => BOOLEAN }) },
  { "name" => "open_ssh_profile", "description" => "Opens a saved SSH profile in a new tab, by its display name.",
    "inputSchema" => mcp_schema({ "profile" => STRING, "timeout" => TIMEOUT, "metadata" => BOOLEAN }, ["profile"]) },
  { "name" => "list_session_tunnels",
    "description" => "Active or recently failed session tunnels with their local and remote endpoints.",
    "inputSchema" => mcp_schema({}) },
  { "name" => "start_session_tunnel",
    "description" => "Starts a tunnel through a tab already logged into the deepest reachable server, from a saved " \
                     "preset (id, id prefix or exact name) or from targetHost, targetPort and localPort. The local " \
                     "listener binds to 127.0.0.1 only.",
    "inputSchema" => mcp_schema({ "tab" => STRING, "preset" => STRING, "name" => STRING, "targetHost" => STRING,
                                  "targetPort" => { "type" => "integer" }, "localPort" => { "type" => "integer" },
                                  "timeout" => TIMEOUT, "metadata" => BOOLEAN }) },
  { "name" => "list_session_tunnel_presets",
    "description" => "Recently used tunnel presets with id, name, target, local port, last use and use count.",
    "inputSchema" => mcp_schema({}) },
  { "name" => "stop_session_tunnel", "description" => "Stops the session tunnel occupying a tab.",
    "inputSchema" => mcp_schema({ "tab" => STRING, "timeout" => TIMEOUT, "metadata" => BOOLEAN }) },
  { "name" => "list_shortcuts",
    "description" => "Recorded shortcuts with ids, titles, event counts, durations, whether MCP may replay them, " \
                     "whether replay needs the user's confirmation and whether AI replay is allowed.",
    "inputSchema" => mcp_schema({ "timeout" => TIMEOUT }) },
  { "name" => "save_shortcut",
    "description" => "Creates or replaces a shortcut from plain text steps, each typed with a return unless " \
                     "sendReturn is false. Cannot store passwords or echo-off input and refuses to replace a " \
                     "shortcut holding protected input; needs paired write access. An omitted " \
                     "requiresUserAuthentication keeps the current value when replacing and is false when creating; " \
                     "an omitted allowsAutomationPlayback keeps the current value or is true.",
    "inputSchema" => mcp_schema({ "shortcut" => { "type" => "string", "maxLength" => 80 }, "replace" => STRING,
                                  "steps" => { "type" => "array", "maxItems" => 24,
                                               "items" => { "type" => "object",
                                                            "properties" => {
                                                              "text" => { "type" => "string", "maxLength" => 4096 },
                                                              "delayMilliseconds" => { "type" => "integer", "minimum" => 0, "maximum" => 300_000 },
                                                              "sendReturn" => { "type" => "boolean", "default" => true }
                                                            },
                                                            "required" => ["text"] } },
                                  "requiresUserAuthentication" => BOOLEAN, "allowsAutomationPlayback" => BOOLEAN,
                                  "timeout" => TIMEOUT }, %w[shortcut steps]) },
  { "name" => "play_shortcut",
    "description" => "Replays a shortcut in a tab. Shortcuts with protected input and those not playable by AI are " \
                     "refused; one that needs the user's confirmation waits for the person at the computer (default " \
                     "timeout 50 s while Corvane runs); a cancelled or failed confirmation refuses the replay.",
    "inputSchema" => mcp_schema({ "tab" => STRING, "shortcut" => STRING, "timeout" => TIMEOUT, "metadata" => BOOLEAN },
                                ["shortcut"]) },
  { "name" => "send_text", "description" => "Sends text to a tab.",
    "inputSchema" => mcp_schema({ "tab" => STRING, "text" => STRING, "timeout" => TIMEOUT, "metadata" => BOOLEAN }, ["text"]) },
  { "name" => "send_key",
    "description" => "Sends a named key such as enter, ctrl-c, tab, escape, up, down, left or right.",
    "inputSchema" => mcp_schema({ "tab" => STRING, "key" => STRING, "timeout" => TIMEOUT, "metadata" => BOOLEAN }, ["key"]) },
  { "name" => "send_mouse",
    "description" => "Clicks a terminal cell counted from 1 (leftmost column 1, top row 1) in a tab this connection " \
                     "took over; needs paired write access and the application's window up. The program must have " \
                     "enabled mouse tracking and the mouse-reporting setting must be on; it sends a terminal mouse " \
                     "report and never moves the pointer.",
    "inputSchema" => mcp_schema({ "tab" => STRING, "column" => { "type" => "integer", "minimum" => 1 },
                                  "row" => { "type" => "integer", "minimum" => 1 },
                                  "button" => { "type" => "string", "enum" => %w[left middle right] },
                                  "timeout" => TIMEOUT, "metadata" => BOOLEAN }, %w[tab column row]) }
].freeze

HELP_WORKFLOW = [
  "Inspect with list_tabs and the read tools, then use the tab's explicit UUID for everything.",
  "Call takeover_tab before operating; it needs paired write access. Each MCP process is a separate owner, so no " \
  "other process can write to or release this lease.",
  "Operate with send_text, send_key or send_mouse on the same UUID. send_mouse works only with mouse tracking and " \
  "the mouse-reporting setting and never moves the pointer. Input neither selects the tab nor brings the " \
  "application forward.",
  "The lease ends after 120 s without successful input or renew_tab_control. Renew every 60 s during long commands " \
  "while watching the output; reads do not renew; never resend commands to renew.",
  "Call release_tab on every way out. End of input also tries to release; exit of the terminal, closing the tab and " \
  "expiry release by themselves.",
  "A human unlock ends the lease at once and later input is refused until a new takeover. Stop and coordinate with " \
  "the human before taking over again after an unexpected loss.",
  "Read aiControlled, aiLeaseExpiresAt and aiRequiresTakeover from list_tabs; after release or expiry a takeover " \
  "is needed for further writes.",
  "Input archives are local JSON lines, opened from the settings window's Tools tab. Password-mode input is left " \
  "out and recognised secrets are redacted; keep secrets out of visible commands. Partial input is buffered until " \
  "Enter, an interrupt or release.",
  "Use a separate tab for shortcut playback, file transfer and session tunnels. Controlled tabs take send_text, " \
  "send_key and send_mouse; tool writes need paired write access, a lease owned by this connection and the " \
  "application's window up. An unlock does not interrupt a running command."
].freeze

def mcp_tools
  agent_mcp_tools + wait_mcp_tools + project_mcp_tools + preview_mcp_tools + MAIN_MCP_TOOLS
end

def require_argument(arguments, name)
  value = arguments[name]
  raise CliError, "Missing required argument: #{name}" if value.nil?
  value
end

def tool_text(value)
  { "content" => [{ "type" => "text", "text" => value.is_a?(String) ? value : JSON.pretty_generate(value) }] }
end

# A read tool's result with a second text item that says when the state is not live.
def stale_marked(result, state)
  notice = stale_state_notice(state)
  result["content"] << { "type" => "text", "text" => notice } if notice
  result
end

def checked_response(response, fallback = "request failed")
  raise CliError, failure_message(response, fallback) unless response.is_a?(Hash) && response["ok"] == true
  response
end

def message_or_answer(response, arguments)
  checked_response(response)
  arguments["metadata"] == true ? response : response_message(response)
end

UUID_PATTERN = /\A\h{8}-\h{4}-\h{4}-\h{4}-\h{12}\z/.freeze

def lease_tab(arguments)
  tab = require_argument(arguments, "tab")
  raise CliError, "Use an explicit tab UUID from list_tabs." unless tab.is_a?(String) && tab.match?(/\A[0-9a-fA-F-]{36}\z/)
  tab
end

def resolve_tunnel_preset(arguments)
  given = arguments["preset"]
  return nil if given.nil?
  text = given.to_s.strip
  presets = Array(read_state["sessionTunnelPresets"]).select { |preset| preset.is_a?(Hash) }
  preset = presets.find { |p| p["id"].to_s == text } ||
           presets.find { |p| p["id"].to_s.start_with?(text) } ||
           presets.find { |p| p["name"].to_s == text } ||
           presets.find { |p| p["name"].to_s.casecmp?(text) }
  raise CliError, "Session tunnel preset not found: #{given}" unless preset
  preset
end

def start_tunnel_tool(arguments)
  preset = resolve_tunnel_preset(arguments)
  source = preset || arguments
  host = source["targetHost"].to_s
  target_port = to_integer(source["targetPort"])
  local_port = to_integer(source["localPort"])
  name = arguments.key?("name") ? arguments["name"] : preset && preset["name"]
  raise CliError, "start_session_tunnel requires preset or targetHost." if host.empty?
  raise CliError, "start_session_tunnel requires preset or targetPort." unless target_port > 0
  raise CliError, "start_session_tunnel requires preset or localPort." unless local_port > 0
  send_request("start_session_tunnel", { "tab" => arguments["tab"], "tunnelName" => name, "targetHost" => host,
                                         "targetPort" => target_port, "localPort" => local_port }, arguments["timeout"])
end

JSON_TYPES = { "string" => "a string", "integer" => "a whole number", "number" => "a number",
               "boolean" => "true or false", "object" => "an object", "array" => "an array" }.freeze

def json_type?(value, type)
  case type
  when "string" then value.is_a?(String)
  when "integer" then value.is_a?(Integer) || (value.is_a?(Float) && value.finite? && value == value.floor)
  when "number" then value.is_a?(Numeric)
  when "boolean" then value == true || value == false
  when "object" then value.is_a?(Hash)
  when "array" then value.is_a?(Array)
  else true
  end
end

# The arguments a tool's input schema names are checked for their type and listed values
# before anything is read or sent; a null counts as left out. Ranges are the tools' own checks.
def check_tool_arguments(name, arguments)
  tool = mcp_tools.find { |candidate| candidate["name"] == name }
  return unless tool
  raise CliError, "The arguments of #{name} must be an object." unless arguments.is_a?(Hash)
  properties = tool.dig("inputSchema", "properties") || {}
  arguments.each do |key, value|
    schema = properties[key]
    next if schema.nil? || value.nil?
    type = schema["type"]
    unless json_type?(value, type)
      hint = schema["description"] ? " (#{schema["description"]})" : ""
      raise CliError, "#{key} must be #{JSON_TYPES.fetch(type, type)}#{hint}; #{JSON.generate(value)} is not."
    end
    if schema["enum"] && !schema["enum"].include?(value)
      raise CliError, "#{key} must be one of #{schema["enum"].join(", ")}; #{JSON.generate(value)} is not."
    end
    check_chars(value, key) if key == "chars"
  end
end

def call_tool(name, arguments, server = nil)
  check_tool_arguments(name, arguments)
  case name
  when "get_agent_state", "bind_agent", "report_agent_state", "read_session_events"
    tool_text(agent_request(name, arguments))
  when "list_attention", "acknowledge_attention"
    tool_text(attention_tool(name, arguments))
  when "wait_session" then tool_text(wait_tool(arguments))
  when "project_layout" then tool_text(project_tool(arguments))
  when "preview" then tool_text(preview_tool(arguments))
  when "help"
    tool_text({ "version" => "__CORVANE_VERSION__", "workflow" => HELP_WORKFLOW, "tools" => mcp_tools })
  when "takeover_tab", "renew_tab_control", "release_tab"
    tab = lease_tab(arguments)
    response = checked_response(send_request(name, { "tab" => tab }, arguments["timeout"]))
    server&.lease_changed(name, tab)
    tool_text(response)
  when "list_tabs"
    state = read_state
    stale_marked(tool_text(arguments["metadata"] == true ? with_freshness(tabs_payload(state), state) : tab_summaries(state)), state)
  when "read_screen", "read_history"
    field = name == "read_screen" ? "screen" : "history"
    state = read_state
    tab = select_tab(state, arguments["tab"])
    limit = arguments["chars"]
    answer = arguments["metadata"] == true ? with_freshness(text_payload(state, tab, field, limit), state) : text_tail(tab[field], limit)
    stale_marked(tool_text(answer), state)
  when "read_commands"
    state = read_state
    answer = commands_payload(state, select_tab(state, arguments["tab"]), arguments["chars"], arguments["query"])
    stale_marked(tool_text(with_freshness(answer, state)), state)
  when "list_session_tunnels"
    state = read_state
    stale_marked(tool_text(with_freshness(tunnels_payload(state), state)), state)
  when "list_session_tunnel_presets"
    state = read_state
    stale_marked(tool_text(with_freshness(presets_payload(state), state)), state)
  when "create_tab"
    tool_text(message_or_answer(send_request("create_tab", { "directory" => arguments["directory"] }, arguments["timeout"]), arguments))
  when "open_ssh_profile"
    profile = require_argument(arguments, "profile")
    tool_text(message_or_answer(send_request("open_ssh_profile", { "profile" => profile }, arguments["timeout"]), arguments))
  when "start_session_tunnel" then tool_text(message_or_answer(start_tunnel_tool(arguments), arguments))
  when "stop_session_tunnel"
    tool_text(message_or_answer(send_request("stop_session_tunnel", { "tab" => arguments["tab"] }, arguments["timeout"]), arguments))
  when "list_shortcuts" then tool_text(checked_response(send_request("list_shortcuts", {}, arguments["timeout"])))
  when "save_shortcut"
    fields = { "shortcut" => require_argument(arguments, "shortcut"), "steps" => require_argument(arguments, "steps"),
               "replace" => arguments["replace"], "requiresUserAuthentication" => arguments["requiresUserAuthentication"],
               "allowsAutomationPlayback" => arguments["allowsAutomationPlayback"] }
    tool_text(checked_response(send_request("save_shortcut", fields, arguments["timeout"])))
  when "play_shortcut"
    fields = { "tab" => arguments["tab"], "shortcut" => require_argument(arguments, "shortcut") }
    tool_text(message_or_answer(send_request("play_shortcut", fields, arguments["timeout"] || playback_timeout),
                                arguments))
  when "send_text"
    fields = { "tab" => arguments["tab"], "text" => require_argument(arguments, "text") }
    tool_text(message_or_answer(send_request("input", fields, arguments["timeout"]), arguments))
  when "send_key"
    fields = { "tab" => arguments["tab"], "key" => require_argument(arguments, "key") }
    tool_text(message_or_answer(send_request("send_key", fields, arguments["timeout"]), arguments))
  when "send_mouse"
    tab = require_argument(arguments, "tab")
    raise CliError, "Use an explicit tab UUID from list_tabs." unless tab.is_a?(String) && tab.match?(UUID_PATTERN)
    unless server&.controls?(tab)
      raise CliError, "Call takeover_tab for this tab in the same MCP connection first."
    end
    fields = { "tab" => tab, "column" => require_argument(arguments, "column"), "row" => require_argument(arguments, "row"),
               "button" => arguments["button"] || "left" }
    tool_text(message_or_answer(send_request("send_mouse", fields, arguments["timeout"]), arguments))
  else
    raise CliError, "Unknown tool: #{name}"
  end
end

# __CORVANE_FRAGMENTS__

def usage_text
  <<~USAGE
    Corvane CLI

    Commands:
      corvane                          start the Corvane application (or bring its window forward)
      corvane tabs
      corvane screen [--tab selected|INDEX|ID] [--chars N] [--json]
      corvane history [--tab selected|INDEX|ID] [--chars N] [--json]
      corvane commands [--tab selected|INDEX|ID] [--chars N] [--query QUERY]
      corvane input [--tab selected|INDEX|ID] [--timeout SECONDS] [--json] TEXT
      corvane key [--tab selected|INDEX|ID] [--timeout SECONDS] [--json] KEY   (enter, ctrl-c, tab, escape, up, down, left, right)
      corvane tab [--timeout SECONDS] [--json] [DIRECTORY]
      corvane ssh [--timeout SECONDS] [--json] PROFILE_NAME
      corvane tunnels
      corvane tunnel presets
      corvane tunnel [--tab selected|INDEX|ID] start --target-host HOST --target-port PORT --local-port PORT [--name NAME]
      corvane tunnel [--tab selected|INDEX|ID] stop
      corvane shortcuts [--timeout SECONDS] [--json]
      corvane shortcut [--tab selected|INDEX|ID] [--timeout SECONDS] [--json] TITLE
      corvane shortcut save --title TITLE --step TEXT [--step TEXT...] [--replace OLD_TITLE] [--no-return] [--touch-id] [--no-automation] [--timeout SECONDS] [--json]
      corvane mcp
      corvane attention [read] [--tab UUID] [--item ITEM_UUID] [--version N]
      corvane wait SPEC_JSON   (corvane wait --help describes SPEC_JSON)
      corvane project OPERATION [REQUEST_JSON]
      corvane preview [--tab UUID] FILE|--stdin|--close
      corvane agent bind --tab UUID --kind claude|codex|fenmoor
      corvane agent report --binding PATH --activity unknown|working|idle|blocked|exited [--block-reason approval|question|other] [--result completed|failed|interrupted|unknown]
      corvane agent status --tab UUID
      corvane agent events [--after CURSOR_JSON] [--limit N]

    The application's own options (-e COMMAND, --working-directory DIR, --version, -- COMMAND) start the application.

    MCP config example:
      {"mcpServers":{"corvane":{"command":"corvane","args":["mcp"]}}}
  USAGE
end

# The application's program is also called corvane; this script stands in front of it on PATH
# and hands it what only the application understands.
APPLICATION_OPTIONS = %w[-e --working-directory --version --].freeze

def application_program
  own = begin
    File.realpath(__FILE__)
  rescue SystemCallError
    File.expand_path(__FILE__)
  end
  folders = ENV.fetch("PATH", "").split(":").reject(&:empty?) + %w[/usr/local/bin /usr/bin]
  folders.uniq.map { |folder| File.join(folder, "corvane") }.find do |candidate|
    next false unless File.file?(candidate) && File.executable?(candidate)
    real = begin
      File.realpath(candidate)
    rescue SystemCallError
      candidate
    end
    next false if real == own
    begin
      File.open(candidate, "rb") { |file| file.read(4) } == "\x7FELF".b
    rescue SystemCallError
      false
    end
  end
end

def start_application(arguments)
  program = application_program
  return nil unless program
  exec(program, *arguments)
end

def run_command(arguments)
  command = arguments.first
  rest = arguments.drop(1)
  case command
  when nil
    start_application([])
    print_text(usage_text)
    0
  when *APPLICATION_OPTIONS
    start_application(arguments)
    raise CliError, "The Corvane application was not found on PATH."
  when "help", "--help", "-h"
    print_text(usage_text)
    0
  when "tabs"
    _options, words = parse_common(rest)
    no_words("tabs", words, "--json")
    state = read_state
    print_json(with_freshness(tabs_payload(state), state))
    0
  when "screen" then command_read("screen", rest)
  when "history" then command_read("history", rest)
  when "commands" then command_commands(rest)
  when "input" then command_input(rest)
  when "key" then command_key(rest)
  when "tab" then command_tab(rest)
  when "ssh" then command_ssh(rest)
  when "tunnels" then command_tunnels(rest)
  when "tunnel" then command_tunnel(rest)
  when "shortcuts" then command_shortcuts(rest)
  when "shortcut" then command_shortcut(rest)
  when "attention" then command_attention(rest)
  when "wait" then command_wait(rest)
  when "project" then command_project(rest)
  when "preview" then command_preview(rest)
  when "agent" then command_agent(rest)
  when "mcp" then command_mcp
  else raise CliError, "Unknown command: #{command}"
  end
end

begin
  status = run_command(ARGV)
  $stdout.flush
  exit(status.is_a?(Integer) ? status : 0)
rescue CliError, JSON::ParserError, SystemCallError, IOError => error
  $stderr.puts(error.message)
  exit(1)
rescue Interrupt
  exit(130)
end
