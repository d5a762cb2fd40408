RUNTIME_METADATA_MAX_BYTES = 16_384
RUNTIME_EVENT_RESPONSE_MAX_BYTES = 1_048_576
RUNTIME_CHECK_INTERVAL = 0.25
RUNTIME_DATE_KEYS = %w[updatedAt expiresAt occurredAt createdAt readAt resolvedAt].freeze

def explicit_agent_tab(value)
  raise CliError, "Use an explicit terminal UUID." unless value.is_a?(String) && value.match?(UUID_PATTERN)
  value
end

def private_file?(stat)
  stat.uid == Process.euid && (stat.mode & 0o077).zero?
end

# A JSON object from a regular file of this user that nobody else may read.
def read_private_runtime_json(path, maximum, unsafe = "Unsafe backend metadata or response.",
                              oversized = "Oversized backend response.", invalid = "Invalid backend metadata or response.")
  text = File.open(path, File::RDONLY | File::NOFOLLOW | File::NONBLOCK) do |file|
    stat = file.stat
    raise CliError, unsafe unless stat.file? && private_file?(stat) && stat.size <= maximum
    data = file.read(maximum + 1) || ""
    raise CliError, oversized if data.bytesize > maximum
    data
  end
  value = begin
    JSON.parse(text.force_encoding(Encoding::UTF_8))
  rescue JSON::ParserError
    raise CliError, invalid
  end
  raise CliError, invalid unless value.is_a?(Hash)
  value
rescue Errno::ELOOP
  raise CliError, unsafe
end

def cursor_object?(cursor)
  cursor.is_a?(Hash) && cursor["appEpoch"].is_a?(String) && cursor["sequence"].is_a?(Integer) && cursor["sequence"] >= 0
end

def backend_runtime_source(after = nil)
  runtime = begin
    read_private_runtime_json(RUNTIME, RUNTIME_METADATA_MAX_BYTES)
  rescue Errno::ENOENT
    return nil
  end
  return nil unless runtime.key?("backend")
  backend = runtime["backend"]
  unless backend.is_a?(Hash) && backend["schemaVersion"] == 1 && backend["root"].is_a?(String) &&
         backend["root"].start_with?("/") && cursor_object?(backend["cursor"])
    raise CliError, "Invalid backend event source."
  end
  explicit_agent_tab(backend["cursor"]["appEpoch"])
  app_epoch = runtime["appEpoch"].to_s
  if after.is_a?(Hash) && after["appEpoch"].is_a?(String) && after["appEpoch"].casecmp?(app_epoch) &&
     !after["appEpoch"].casecmp?(backend["cursor"]["appEpoch"])
    return nil
  end
  backend
rescue CliError
  raise
rescue JSON::ParserError, SystemCallError, TypeError, NoMethodError
  raise CliError, "Backend runtime metadata unavailable."
end

def private_directory?(path)
  stat = File.lstat(path)
  stat.directory? && !stat.symlink? && private_file?(stat)
rescue SystemCallError
  false
end

def check_endpoint(root, invalid = "Invalid backend event endpoint.", unsafe = "Unsafe backend event endpoint.")
  raise CliError, invalid unless root.is_a?(String) && root.start_with?("/")
  [root, File.join(root, "requests"), File.join(root, "responses")].each do |folder|
    raise CliError, unsafe unless private_directory?(folder)
  end
  root
end

def runtime_date(seconds)
  Time.at(REFERENCE_EPOCH + seconds.to_f).utc.strftime("%Y-%m-%dT%H:%M:%SZ")
end

def convert_runtime_dates(value)
  case value
  when Hash
    value.each_with_object({}) do |(key, inner), out|
      out[key] = RUNTIME_DATE_KEYS.include?(key) && inner.is_a?(Numeric) ? runtime_date(inner) : convert_runtime_dates(inner)
    end
  when Array then value.map { |inner| convert_runtime_dates(inner) }
  else value
  end
end

def backend_endpoint_request(route, action, fields, timeout = STATUS_RESPONSE_TIMEOUT, wait_spec = nil)
  root = check_endpoint(route["root"])
  id = SecureRandom.uuid.downcase
  request_path = File.join(root, "requests", "#{id}.json")
  response_path = File.join(root, "responses", "#{id}.json")
  answered = false
  begin
    private_tool_request(request_path, { "id" => id, "action" => action }.merge(fields))
    deadline = monotonic_now + timeout
    last_check = nil
    loop do
      if File.exist?(response_path)
        response = read_private_runtime_json(response_path, RUNTIME_EVENT_RESPONSE_MAX_BYTES)
        raise CliError, "Invalid backend response identity." unless response["id"] == id && response["action"] == action
        answered = true
        response["app"] = response.delete("appName") if response.key?("appName")
        response["tabID"] = fields["tab"] if fields.key?("tab")
        return convert_runtime_dates(response)
      end
      if wait_spec && (last_check.nil? || monotonic_now - last_check >= RUNTIME_CHECK_INTERVAL)
        last_check = monotonic_now
        result = backend_wait_runtime_result(root, id, wait_spec)
        if result
          answered = true
          return result
        end
      end
      raise CliError, "Backend event endpoint timed out." if monotonic_now >= deadline
      sleep STATUS_RESPONSE_POLL_INTERVAL
    end
  rescue CliError, WaitCancelled
    raise
  rescue JSON::ParserError, SystemCallError, TypeError, NoMethodError, KeyError
    raise CliError, "Backend event endpoint unavailable."
  ensure
    cancel_backend_wait(root, id) if wait_spec && !answered
    remove_file(request_path)
    remove_file(response_path)
  end
end

def backend_wait_runtime_result(root, id, spec)
  path = File.join(root, "runtime.json")
  return nil unless File.exist?(path)
  metadata = read_private_runtime_json(path, RUNTIME_METADATA_MAX_BYTES)
  cursor = metadata["cursor"]
  unless metadata["schemaVersion"] == 1 && metadata["pid"].is_a?(Integer) && metadata["pid"] > 0 &&
         cursor.is_a?(Hash) && cursor["appEpoch"] == metadata["appEpoch"] && cursor["sequence"].is_a?(Integer)
    raise CliError, "Invalid backend service metadata."
  end
  after = spec.is_a?(Hash) ? spec["after"] : nil
  outcome =
    if after.is_a?(Hash) && after["appEpoch"].is_a?(String) && !after["appEpoch"].casecmp?(metadata["appEpoch"].to_s)
      "appRestarted"
    else
      process_outcome(metadata["pid"])
    end
  return nil unless outcome
  { "ok" => true, "id" => id, "action" => "wait_session", "version" => metadata["version"],
    "waitResult" => { "waitID" => id, "outcome" => outcome, "cursor" => outcome == "appRestarted" ? cursor : after } }
end

def process_outcome(pid)
  Process.kill(0, pid)
  nil
rescue Errno::ESRCH
  "appExited"
rescue Errno::EPERM
  nil
end

def cancel_backend_wait(root, wait_id)
  check_endpoint(root)
  private_tool_request(File.join(root, "requests", "#{SecureRandom.uuid.downcase}.json"),
                       { "id" => SecureRandom.uuid.downcase, "action" => "cancel_wait", "waitID" => wait_id,
                         "controlID" => CONTROL_ID, "noResponse" => true })
rescue StandardError
  $stderr.puts("Corvane backend wait cancellation could not be delivered; its bounded timeout remains active.")
end
