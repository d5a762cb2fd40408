# A file that appears under its final name only once it is complete.
def private_tool_request(path, record)
  temporary = "#{path}.#{SecureRandom.uuid.downcase}.tmp"
  begin
    File.open(temporary, File::WRONLY | File::CREAT | File::EXCL | File::NOFOLLOW, 0o600) do |file|
      file.write(JSON.generate(record))
    end
    File.rename(temporary, path)
  rescue StandardError
    remove_file(temporary)
    raise
  end
end

# Ends an application-route wait early when the application restarted or is gone.
def wait_runtime_result(id, spec)
  return nil unless File.exist?(RUNTIME)
  runtime = JSON.parse(File.read(RUNTIME, encoding: "UTF-8"))
  after = spec.is_a?(Hash) ? spec["after"] : nil
  return nil unless after.is_a?(Hash) && after["appEpoch"].is_a?(String)
  epoch = runtime["appEpoch"]
  cursor = runtime["cursor"]
  return nil unless epoch.is_a?(String) && cursor.is_a?(Hash) && cursor["appEpoch"] == epoch && cursor["sequence"].is_a?(Integer)
  outcome =
    if !epoch.casecmp?(after["appEpoch"])
      "appRestarted"
    elsif runtime["pid"].is_a?(Integer) && runtime["pid"] > 0
      process_outcome(runtime["pid"])
    end
  return nil unless outcome
  { "ok" => true, "id" => id, "version" => runtime["version"],
    "waitResult" => { "waitID" => id, "outcome" => outcome, "cursor" => cursor } }
rescue JSON::ParserError, SystemCallError, TypeError, NoMethodError
  nil
end

def abandon_wait(wait_id)
  prepare_tool_folders
  id = SecureRandom.uuid.downcase
  private_tool_request(File.join(REQUESTS, "#{id}.json"),
                       { "id" => id, "action" => "cancel_wait", "waitID" => wait_id, "controlID" => CONTROL_ID,
                         "noResponse" => true })
rescue StandardError
  nil
end

WAIT_ACTIVITIES = %w[unknown working idle blocked exited].freeze
CURSOR_SCHEMA = { "type" => "object",
                  "properties" => { "appEpoch" => { "type" => "string" }, "sequence" => { "type" => "integer" } },
                  "required" => %w[appEpoch sequence] }.freeze

def wait_mcp_tools
  [
    { "name" => "list_attention",
      "description" => "Unresolved agent questions and unread result summaries. Read and resolved are separate states.",
      "inputSchema" => mcp_schema({ "tab" => { "type" => "string" } }) },
    { "name" => "acknowledge_attention",
      "description" => "Marks one exact attention item version read; needs pairing. A waiting question stays " \
                       "unresolved and no input is sent.",
      "inputSchema" => mcp_schema({ "itemID" => { "type" => "string" }, "version" => { "type" => "integer" } },
                                  %w[itemID version]) },
    { "name" => "wait_session",
      "description" => "Waits in the background up to 60 s for a command, an agent run, new attention or events, or " \
                       "an output revision. Does not renew leases; MCP cancellation and end of input release the waiter.",
      "inputSchema" => mcp_schema({ "spec" => { "type" => "object",
                                                "properties" => {
                                                  "condition" => { "type" => "string",
                                                                   "enum" => %w[commandFinished agentState attention outputChanged events] },
                                                  "after" => CURSOR_SCHEMA,
                                                  "tabID" => { "type" => "string" }, "commandID" => { "type" => "string" },
                                                  "instanceID" => { "type" => "string" }, "runID" => { "type" => "string" },
                                                  "activity" => { "type" => "string", "enum" => WAIT_ACTIVITIES },
                                                  "revision" => { "type" => "integer" },
                                                  "timeoutSeconds" => { "type" => "number", "minimum" => 0, "maximum" => 60 }
                                                },
                                                "required" => %w[condition after] } }, ["spec"]) }
  ]
end

WAIT_CONDITIONS = %w[commandFinished agentState attention outputChanged events].freeze
# What each condition needs besides `condition` and `after`.
WAIT_NEEDS = { "commandFinished" => %w[tabID commandID], "agentState" => %w[tabID instanceID runID activity],
               "attention" => %w[tabID], "outputChanged" => %w[tabID revision], "events" => [] }.freeze

def wait_spec_form
  <<~FORM.chomp
    A wait specification is one JSON object:
      {"condition":CONDITION,"after":{"appEpoch":"UUID","sequence":N}, ...,"timeoutSeconds":0-60 (default 30)}
    after is the eventCursor that corvane tabs prints (or the cursor of an earlier wait's answer).
    Conditions and what each needs:
      commandFinished  tabID, commandID (an id from corvane commands)
      agentState       tabID, instanceID, runID, activity (unknown|working|idle|blocked|exited)
      attention        tabID
      outputChanged    tabID, revision (the output revision seen, 0 or more)
      events           nothing more; tabID narrows the events to one tab
  FORM
end

def wait_spec_refused(reason)
  raise CliError, "Invalid wait specification: #{reason}."
end

# SPEC_JSON is checked here as the waiting side checks it, so a mistake is named at
# once instead of ending in a bare refusal or a wait that cannot match.
def check_wait_spec(spec)
  condition = spec["condition"]
  unless WAIT_CONDITIONS.include?(condition)
    wait_spec_refused("condition must be one of #{WAIT_CONDITIONS.join(", ")}, not #{JSON.generate(condition)}")
  end
  after = spec["after"]
  unless cursor_object?(after)
    wait_spec_refused("after must be an event cursor {\"appEpoch\":\"UUID\",\"sequence\":N}, such as the eventCursor " \
                      "of corvane tabs")
  end
  WAIT_NEEDS.fetch(condition).each do |key|
    wait_spec_refused("#{condition} needs #{key}") if spec[key].nil?
  end
  %w[tabID commandID instanceID runID].each do |key|
    value = spec[key]
    next if value.nil? || (value.is_a?(String) && value.match?(UUID_PATTERN))

    wait_spec_refused("#{key} must be a UUID, not #{JSON.generate(value)}")
  end
  if !spec["activity"].nil? && !WAIT_ACTIVITIES.include?(spec["activity"])
    wait_spec_refused("activity must be one of #{WAIT_ACTIVITIES.join(", ")}")
  end
  revision = spec["revision"]
  wait_spec_refused("revision must be a whole number, 0 or more") unless revision.nil? || (revision.is_a?(Integer) && revision >= 0)
end

# A refusal of the waiting side in words: its code alone says little.
def wait_failure(response)
  error = failure_message(response, "Wait failed.")
  return error unless error == "invalidSpec"
  "The wait specification was refused (invalidSpec): check its fields against corvane wait --help."
end

def wait_tool(arguments)
  raise CliError, "Missing required argument: spec" unless arguments.key?("spec")
  spec = arguments["spec"]
  raise CliError, "Invalid wait specification." unless spec.is_a?(Hash)
  seconds = spec.key?("timeoutSeconds") && !spec["timeoutSeconds"].nil? ? spec["timeoutSeconds"] : 30
  raise CliError, "Invalid wait timeout." unless seconds.is_a?(Numeric)
  raise CliError, "Wait timeout must be between 0 and 60 seconds." unless seconds.to_f.finite? && seconds >= 0 && seconds <= 60
  check_wait_spec(spec)
  route = backend_runtime_source(spec["after"])
  response =
    if route
      backend_endpoint_request(route, "wait_session", { "controlID" => CONTROL_ID, "waitSpec" => spec },
                               seconds + STATUS_RESPONSE_TIMEOUT, spec)
    else
      send_request("wait_session", { "waitSpec" => spec }, seconds + STATUS_RESPONSE_TIMEOUT)
    end
  raise CliError, wait_failure(response) unless response["ok"] == true
  await_published_end(spec) if spec["condition"] == "commandFinished" && response.dig("waitResult", "outcome") == "matched"
  response
end

# The longest a matched wait holds its answer for the published state to show the command's end.
STATE_CATCH_UP_SECONDS = 5
STATE_CATCH_UP_POLL_INTERVAL = 0.02

# A command's end is known to the waiting side a moment before the application publishes it:
# the answer waits for the state to show the command ended, so the reads that follow do.
def await_published_end(spec)
  deadline = monotonic_now + STATE_CATCH_UP_SECONDS
  loop do
    return if command_end_published?(spec["tabID"], spec["commandID"])
    return if monotonic_now >= deadline

    sleep STATE_CATCH_UP_POLL_INTERVAL
  end
end

# True once state.json shows the command ended, and also when waiting for it is pointless: no
# live state, or the tab is no longer listed.
def command_end_published?(tab_id, command_id)
  state = begin
    read_state
  rescue JSON::ParserError, EncodingError
    return false
  rescue CliError, SystemCallError
    return true
  end
  return true unless state.is_a?(Hash) && stale_state_notice(state).nil?
  tab = Array(state["tabs"]).find { |candidate| candidate.is_a?(Hash) && candidate["id"].to_s.casecmp?(tab_id.to_s) }
  return true if tab.nil?
  block = Array(tab["commandBlocks"]).find do |candidate|
    candidate.is_a?(Hash) && candidate["id"].to_s.casecmp?(command_id.to_s)
  end
  !block.nil? && !block["endedAt"].nil?
end

def attention_tool(action, arguments)
  route = action == "list_attention" ? backend_runtime_source : nil
  response =
    if route && Array(route["features"]).include?("terminal_attention_v1")
      with_application_attention(backend_endpoint_request(route, "list_attention", { "tab" => arguments["tab"] }),
                                 arguments["tab"])
    else
      send_request(action, { "tab" => arguments["tab"], "attentionID" => arguments["itemID"],
                             "attentionVersion" => arguments["version"] })
    end
  raise CliError, failure_message(response, "Attention request failed.") unless response["ok"] == true
  response
end

# The daemon lists the items it raised; an agent the application saw waiting on its screen is an
# item of the application's store only, published with its live state: those join the list.
def with_application_attention(response, tab)
  return response unless response["ok"] == true && response["attention"].is_a?(Array)
  state = begin
    read_state
  rescue CliError, JSON::ParserError, SystemCallError, EncodingError
    return response
  end
  items = state.is_a?(Hash) ? state["attentionItems"] : nil
  return response unless items.is_a?(Array) && stale_state_notice(state).nil?
  listed = response["attention"]
  known = listed.filter_map { |item| item["id"].to_s.downcase if item.is_a?(Hash) }
  added = items.select do |item|
    item.is_a?(Hash) && item["id"].is_a?(String) && item["resolvedAt"].nil? && !known.include?(item["id"].downcase) &&
      (tab.nil? || item["tabID"].to_s.casecmp?(tab.to_s))
  end
  response.merge("attention" => listed + added)
end

def command_wait(arguments)
  if arguments.length == 1 && %w[--help -h help].include?(arguments.first)
    print_text("Usage: corvane wait SPEC_JSON\n\n#{wait_spec_form}")
    return 0
  end
  raise CliError, "Use corvane wait SPEC_JSON (corvane wait --help describes SPEC_JSON)." unless arguments.length == 1
  spec = begin
    JSON.parse(arguments.first)
  rescue JSON::ParserError
    raise CliError, "Invalid wait specification JSON."
  end
  print_json(wait_tool({ "spec" => spec }))
  0
end

def command_attention(arguments)
  words = arguments.dup
  action = "list_attention"
  if words.first == "read"
    action = "acknowledge_attention"
    words.shift
  end
  fields = {}
  until words.empty?
    option = words.shift
    key = { "--tab" => "tab", "--item" => "itemID", "--version" => "version" }[option]
    raise CliError, "Invalid attention option." if key.nil? || words.empty?
    value = words.shift
    fields[key] = key == "version" ? Integer(value, 10) : value
  end
  print_json(attention_tool(action, fields))
  0
rescue ArgumentError => error
  raise CliError, error.message
end
