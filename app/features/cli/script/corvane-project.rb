PROJECT_OPERATIONS = %w[list createProject renameProject createTab split moveTerminal moveTab reorderProjects
                        reorderTabs resizeSplit focus closeTerminal closeTab closeProject].freeze
PROJECT_REQUEST_CLOCK = Process::CLOCK_MONOTONIC

def project_mcp_tools
  uuid = { "type" => "string", "format" => "uuid" }
  [
    { "name" => "project_layout",
      "description" => "Queries or arranges projects, layout tabs and split panes by exact UUID. Changes need a paired " \
                       "client with writes enabled. Operations keep the user's focus and unread items unless focus is " \
                       "true. A creation returns the layout identity, not proof that its process is ready. Closing " \
                       "running terminals needs terminateRunning true, and a processClosure of requested does not " \
                       "confirm the process ended. workspaceID, expectedEpoch and expectedRevision reject stale " \
                       "targets. The application's window must be up.",
      "inputSchema" => mcp_schema({ "operation" => { "type" => "string", "enum" => PROJECT_OPERATIONS },
                                    "projectID" => uuid, "layoutTabID" => uuid, "terminalID" => uuid, "splitID" => uuid,
                                    "workspaceID" => uuid, "expectedEpoch" => uuid,
                                    "expectedRevision" => { "type" => "integer", "minimum" => 0 },
                                    "name" => { "type" => "string", "minLength" => 1, "maxLength" => 120 },
                                    "directory" => { "type" => "string" },
                                    "axis" => { "type" => "string", "enum" => %w[horizontal vertical] },
                                    "ratio" => { "type" => "number", "minimum" => 0.1, "maximum" => 0.9 },
                                    "order" => { "type" => "array", "items" => uuid, "uniqueItems" => true },
                                    "focus" => { "type" => "boolean" }, "terminateRunning" => { "type" => "boolean" },
                                    "timeout" => { "type" => "number", "minimum" => 0.1, "maximum" => 60 } },
                                  ["operation"]) }
  ]
end

# Seconds allowed for a nested request, which both bounds the wait and sets its deadline.
def nested_request_timeout(arguments, message)
  seconds = arguments.key?("timeout") ? to_number_strict(arguments["timeout"]) : 5.0
  raise CliError, message unless seconds && seconds.finite? && seconds >= 0.1 && seconds <= 60
  seconds
end

def to_number_strict(value)
  return value.to_f if value.is_a?(Numeric)
  Float(value.to_s.strip)
rescue ArgumentError, TypeError
  nil
end

def application_epoch
  explicit_agent_tab(read_private_runtime_json(RUNTIME, RUNTIME_METADATA_MAX_BYTES)["appEpoch"])
end

def project_tool(arguments)
  unless arguments.is_a?(Hash) && PROJECT_OPERATIONS.include?(arguments["operation"])
    raise CliError, "Invalid project request."
  end
  seconds = nested_request_timeout(arguments, "Project timeout must be between 0.1 and 60 seconds.")
  request = arguments.reject { |key, _| key == "timeout" }
  request["uiEpoch"] = application_epoch
  request["deadlineMonotonic"] = Process.clock_gettime(PROJECT_REQUEST_CLOCK) + seconds
  response = send_request("project_layout", { "projectRequest" => request }, seconds)
  raise CliError, failure_message(response, "Project operation failed.") unless response["ok"] == true
  response
end

def command_project(arguments)
  operation = arguments.first || "list"
  raise CliError, "Use corvane project OPERATION [REQUEST_JSON]." if arguments.length > 2
  request = begin
    arguments.length == 2 ? JSON.parse(arguments[1]) : {}
  rescue JSON::ParserError
    raise CliError, "Invalid project request JSON."
  end
  raise CliError, "Project request must be an object." unless request.is_a?(Hash)
  request["operation"] = operation
  begin
    print_json(project_tool(request))
  rescue JSON::ParserError
    raise CliError, "Invalid project request JSON."
  end
  0
end
