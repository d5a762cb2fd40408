STATUS_RESPONSE_TIMEOUT = 5
STATUS_RESPONSE_POLL_INTERVAL = 0.02
STATUS_RESPONSE_MAX_BYTES = 131_072
REFERENCE_EPOCH = 978_307_200
AGENT_BINDINGS = File.join(ROOT, "agent-bindings")

APPLICATION_AGENT_STATE_TIMEOUT = 5

def agent_mcp_tools
  [
    { "name" => "get_agent_state",
      "description" => "Fresh agent state and evidence for an explicit terminal UUID. Idle does not mean success.",
      "inputSchema" => mcp_schema({ "tab" => { "type" => "string" } }, ["tab"]) },
    { "name" => "bind_agent",
      "description" => "Binds a new status-only reporter to a tab; needs pairing and replaces the old binding. Grants " \
                       "no terminal input. Returns the path of a private binding file, never its secret.",
      "inputSchema" => mcp_schema({ "tab" => { "type" => "string" },
                                    "kind" => { "type" => "string", "enum" => %w[claude codex fenmoor] } }, %w[tab kind]) },
    { "name" => "report_agent_state",
      "description" => "Reports the agent's lifecycle through the binding file. Heartbeats are due within 120 s, after " \
                       "which the state becomes unknown. Never sends input or renews a lease.",
      "inputSchema" => mcp_schema({ "bindingFile" => { "type" => "string" },
                                    "activity" => { "type" => "string", "enum" => %w[unknown working idle blocked exited] },
                                    "blockReason" => { "type" => "string", "enum" => %w[approval question other] },
                                    "result" => { "type" => "string", "enum" => %w[completed failed interrupted unknown] } },
                                  %w[bindingFile activity]) },
    { "name" => "read_session_events",
      "description" => "Bounded metadata events after a cursor; without after it returns the current cursor. It does " \
                       "not wait; an expired cursor or a restart needs a new snapshot.",
      "inputSchema" => mcp_schema({ "after" => CURSOR_SCHEMA,
                                    "limit" => { "type" => "integer", "minimum" => 1, "maximum" => 1024 } }) }
  ]
end

def agent_request(action, arguments)
  if action == "report_agent_state"
    return report_agent_binding(require_argument(arguments, "bindingFile"), require_argument(arguments, "activity"),
                                arguments["blockReason"], arguments["result"])
  end
  route = %w[get_agent_state read_session_events].include?(action) ? backend_runtime_source(arguments["after"]) : nil
  response =
    if route
      fields = {}
      if action == "get_agent_state"
        fields["tab"] = explicit_agent_tab(arguments["tab"])
      else
        fields["eventCursor"] = arguments["after"] if arguments.key?("after")
        fields["eventLimit"] = arguments["limit"] if arguments.key?("limit")
      end
      answer = backend_endpoint_request(route, action, fields)
      # The daemon knows an agent it watches; one the application watches in the tab comes from
      # the application.
      answer = application_agent_state(fields["tab"]) || answer if action == "get_agent_state" && agent_absent?(answer)
      answer
    else
      tab = action == "read_session_events" ? nil : explicit_agent_tab(arguments["tab"])
      send_request(action, { "tab" => tab, "agentKind" => arguments["kind"], "eventCursor" => arguments["after"],
                             "eventLimit" => arguments["limit"] })
    end
  raise CliError, failure_message(response, "Agent request failed.") unless response["ok"] == true
  return response unless action == "bind_agent"
  grant = response.delete("agentGrant")
  report_root = response.delete("agentReportRoot")
  response["bindingFile"] = store_agent_binding(grant, arguments["tab"], report_root)
  response
end

def agent_absent?(response)
  response.is_a?(Hash) && response["ok"] == true && response["agent"].nil?
end

# The application's answer for the tab when it names an agent; nil otherwise.
def application_agent_state(tab)
  response = send_request("get_agent_state", { "tab" => tab }, APPLICATION_AGENT_STATE_TIMEOUT)
  response.is_a?(Hash) && response["ok"] == true && !response["agent"].nil? ? response : nil
rescue CliError
  nil
end

def store_agent_binding(grant, tab, report_root)
  unless grant.is_a?(Hash) && grant["token"].is_a?(String) && grant["runID"].is_a?(String)
    raise CliError, "Invalid status binding response."
  end
  FileUtils.mkdir_p(AGENT_BINDINGS)
  File.chmod(0o700, AGENT_BINDINGS)
  binding = { "instanceID" => grant["instanceID"], "runID" => grant["runID"], "token" => grant["token"], "tab" => tab,
              "sequence" => 0 }
  binding["reportRoot"] = report_root if report_root
  path = File.join(AGENT_BINDINGS, "#{SecureRandom.uuid.downcase}.json")
  File.open(path, File::WRONLY | File::CREAT | File::EXCL | File::NOFOLLOW, 0o600) do |file|
    file.write(JSON.generate(binding.compact))
  end
  path
end

def report_agent_binding(binding_file, activity, block_reason, result)
  file = begin
    File.open(binding_file.to_s, File::RDWR | File::NOFOLLOW)
  rescue Errno::ELOOP
    raise CliError, "Unsafe status binding permissions."
  end
  begin
    raise CliError, "Unsafe status binding permissions." unless private_file?(file.stat)
    file.flock(File::LOCK_EX)
    binding, report = begin
      binding = JSON.parse(file.read)
      raise TypeError unless binding.is_a?(Hash) && binding["sequence"].is_a?(Integer)
      binding["sequence"] += 1
      report = {}
      %w[instanceID runID token].each { |key| report[key] = binding[key] if binding.key?(key) }
      report["sequence"] = binding["sequence"]
      report["activity"] = activity
      report["blockReason"] = block_reason unless block_reason.nil?
      report["result"] = result unless result.nil?
      [binding, report]
    rescue JSON::ParserError, TypeError, NoMethodError, KeyError
      raise CliError, "Invalid status binding or report."
    end
    file.rewind
    file.write(JSON.generate(binding))
    file.truncate(file.pos)
    file.flush
    response = send_bound_agent_report(binding, report)
    raise CliError, failure_message(response, "Agent report failed.") unless response["ok"] == true
    response
  ensure
    file.close
  end
end

def send_bound_agent_report(binding, report)
  tab = explicit_agent_tab(binding["tab"])
  root = binding["reportRoot"]
  return send_request("report_agent_state", { "tab" => tab, "agentReport" => report }) if root.nil?
  check_endpoint(root, "Invalid status endpoint.", "Unsafe status endpoint.")
  id = SecureRandom.uuid.downcase
  request_path = File.join(root, "requests", "#{id}.json")
  response_path = File.join(root, "responses", "#{id}.json")
  begin
    private_tool_request(request_path, { "id" => id, "action" => "report_agent_state", "tab" => tab, "agentReport" => report })
    deadline = monotonic_now + STATUS_RESPONSE_TIMEOUT
    until File.exist?(response_path)
      raise CliError, "Status endpoint timed out." if monotonic_now >= deadline
      sleep STATUS_RESPONSE_POLL_INTERVAL
    end
    response = read_private_runtime_json(response_path, STATUS_RESPONSE_MAX_BYTES, "Unsafe status response.",
                                         "Unsafe status response.", "Status endpoint unavailable.")
    raise CliError, "Invalid status response." unless response["id"] == id && response["action"] == "report_agent_state"
    agent = response["agent"]
    if agent.is_a?(Hash)
      %w[updatedAt expiresAt].each { |key| agent[key] = runtime_date(agent[key]) if agent[key].is_a?(Numeric) }
    end
    response["app"] = response.delete("appName") if response.key?("appName")
    response["tabID"] = tab
    response
  rescue CliError
    raise
  rescue JSON::ParserError, SystemCallError
    raise CliError, "Status endpoint unavailable."
  ensure
    remove_file(request_path)
    remove_file(response_path)
  end
end

def command_agent(arguments)
  operation = arguments.first
  action = { "bind" => "bind_agent", "report" => "report_agent_state", "status" => "get_agent_state",
             "events" => "read_session_events" }[operation]
  raise CliError, "Use corvane agent bind|report|status|events." unless action
  words = arguments.drop(1)
  fields = {}
  until words.empty?
    option = words.shift
    key = { "--tab" => "tab", "--kind" => "kind", "--binding" => "bindingFile", "--activity" => "activity",
            "--block-reason" => "blockReason", "--result" => "result", "--after" => "after", "--limit" => "limit" }[option]
    raise CliError, "Unknown agent option." if key.nil? || words.empty?
    value = words.shift
    fields[key] = case key
                  when "after" then JSON.parse(value)
                  when "limit" then Integer(value, 10)
                  else value
                  end
  end
  print_json(agent_request(action, fields))
  0
rescue ArgumentError => error
  raise CliError, error.message
end
