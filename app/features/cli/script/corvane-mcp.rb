class WaitCancelled < StandardError; end

MCP_PROTOCOL_VERSION = "2024-11-05"
MCP_MAX_WAIT_JOBS = 16
# The largest message taken: a preview image of 28 MiB of base64 with room for the envelope.
MCP_MAX_MESSAGE_BYTES = 32 * 1024 * 1024
MCP_HEADER_LINE = /\A[A-Za-z][A-Za-z0-9-]*\s*:/

class McpServer
  def initialize(input = $stdin, output = $stdout)
    @input = input
    @output = output
    @framing = nil
    @write_lock = Mutex.new
    @jobs_lock = Mutex.new
    @jobs = {}
    @controlled = []
  end

  def lease_changed(tool, tab)
    if tool == "release_tab"
      @controlled.delete(tab)
    else
      @controlled << tab unless @controlled.include?(tab)
    end
  end

  def controls?(tab)
    @controlled.any? { |held| held.casecmp?(tab) }
  end

  def write(message)
    body = begin
      JSON.generate(message)
    rescue JSON::GeneratorError, EncodingError
      # Text that is not UTF-8 (read from a file, say) must not end the server: its bad bytes go.
      JSON.generate(scrubbed(message))
    end
    @write_lock.synchronize do
      if @framing == "content_length"
        @output.write("Content-Length: #{body.bytesize}\r\n\r\n#{body}")
      else
        @output.write(body + "\n")
      end
      @output.flush
    end
  rescue IOError, SystemCallError
    nil
  end

  def scrubbed(value)
    case value
    when String then value.dup.force_encoding(Encoding::UTF_8).scrub("\uFFFD")
    when Hash then value.to_h { |key, item| [scrubbed(key), scrubbed(item)] }
    when Array then value.map { |item| scrubbed(item) }
    else value
    end
  end

  def answer(id, result)
    write({ "jsonrpc" => "2.0", "id" => id, "result" => result })
  end

  def error(id, code, message)
    write({ "jsonrpc" => "2.0", "id" => id, "error" => { "code" => code, "message" => message } })
  end

  # One line, at most the message limit; an oversized line is drained and reported as :oversized.
  def read_line
    if @pending
      line = @pending
      @pending = nil
      return line
    end
    line = @input.gets("\n", MCP_MAX_MESSAGE_BYTES)
    return nil if line.nil?
    if line.bytesize >= MCP_MAX_MESSAGE_BYTES && !line.end_with?("\n")
      loop do
        rest = @input.gets("\n", 1024 * 1024)
        break if rest.nil? || rest.end_with?("\n")
      end
      return :oversized
    end
    line.force_encoding(Encoding::UTF_8)
  end

  # The next message: [:message, object], [:error, code, text] for input that is answered with
  # a JSON-RPC error, or nil at the end of input.
  def read_message
    loop do
      line = read_line
      return nil if line.nil?
      return [:error, -32600, "Invalid Request: message too large"] if line == :oversized
      # JSON text is UTF-8: a line with any other bytes cannot be read at all.
      return [:error, -32700, "Parse error"] unless line.valid_encoding?
      text = line.strip
      next if text.empty?
      if text.start_with?("{")
        @framing ||= "ndjson"
        return parse_message(text)
      end
      return [:error, -32600, "Invalid Request: batches are not supported"] if text.start_with?("[")
      # A header starts a framed message (never once the client sent plain lines); anything
      # else is JSON that is no request, or no JSON.
      return parse_message(text) if @framing == "ndjson" || !text.match?(MCP_HEADER_LINE)
      return read_framed(text)
    end
  end

  def read_framed(first)
    headers = {}
    header = first
    loop do
      name, value = header.split(":", 2)
      headers[name.strip.downcase] = value.to_s.strip if value
      line = read_line
      return nil if line.nil?
      return [:error, -32600, "Invalid Request: message too large"] if line == :oversized
      return [:error, -32700, "Parse error"] unless line.valid_encoding?
      header = line.strip
      break if header.empty?
      next if header.match?(MCP_HEADER_LINE)

      # No header block after all: it is answered as unreadable, and this line is read afresh.
      @pending = line
      return [:error, -32700, "Parse error"]
    end
    length = Integer(headers["content-length"].to_s, exception: false)
    return [:error, -32700, "Parse error"] if length.nil? || length <= 0
    return [:error, -32600, "Invalid Request: message too large"] if length > MCP_MAX_MESSAGE_BYTES && drain(length)
    body = @input.read(length)
    return nil if body.nil? || body.bytesize < length
    @framing ||= "content_length"
    parse_message(body.force_encoding(Encoding::UTF_8))
  end

  def drain(length)
    while length > 0
      chunk = @input.read([length, 1024 * 1024].min)
      break if chunk.nil?
      length -= chunk.bytesize
    end
    true
  end

  def parse_message(text)
    return [:error, -32700, "Parse error"] unless text.valid_encoding?
    value = JSON.parse(text)
    return [:error, -32600, "Invalid Request: batches are not supported"] if value.is_a?(Array)
    return [:error, -32600, "Invalid Request"] unless value.is_a?(Hash)
    [:message, value]
  rescue JSON::ParserError
    [:error, -32700, "Parse error"]
  end

  def dispatch(method, params)
    case method
    when "initialize"
      { "protocolVersion" => MCP_PROTOCOL_VERSION,
        "serverInfo" => { "name" => "corvane", "version" => "__CORVANE_VERSION__" },
        "capabilities" => { "tools" => {} } }
    when "ping" then {}
    when "tools/list" then { "tools" => mcp_tools }
    when "tools/call"
      name = params["name"]
      raise CliError, "Missing required argument: name" if name.nil?
      arguments = params["arguments"]
      arguments = {} if arguments.nil?
      raise CliError, "Tool arguments must be an object." unless arguments.is_a?(Hash)
      call_tool(name.to_s, arguments, self)
    else
      raise CliError, "Unsupported MCP method: #{method}"
    end
  end

  def cancel_job(request_id)
    @jobs_lock.synchronize do
      job = @jobs[request_id]
      next unless job
      job[:cancelled] = true
      job[:thread].raise(WaitCancelled) if job[:thread]&.alive?
    end
  end

  def start_wait(id, arguments)
    @jobs_lock.synchronize do
      if @jobs.length >= MCP_MAX_WAIT_JOBS || @jobs.key?(id)
        error(id, -32000, "Too many waits or duplicate request ID.")
        return
      end
      job = { cancelled: false, thread: nil }
      @jobs[id] = job
      job[:thread] = Thread.new { run_wait(id, job, arguments) }
    end
  end

  def run_wait(id, job, arguments)
    Thread.current.report_on_exception = false
    begin
      return if job[:cancelled]
      result = tool_text(wait_tool(arguments))
      answer(id, result) unless job[:cancelled]
    rescue WaitCancelled
      nil
    rescue StandardError => failure
      error(id, -32000, failure.message) unless job[:cancelled]
    ensure
      @jobs_lock.synchronize { @jobs.delete(id) if @jobs[id].equal?(job) }
    end
  end

  def serve
    prepare_tool_folders
    loop do
      message = read_message
      break if message.nil?
      if message.first == :error
        error(nil, message[1], message[2])
        next
      end
      handle(message[1])
    end
  ensure
    finish
  end

  # One request object; whatever it holds, it is answered (unless it is a notification) and
  # the server reads on.
  def handle(request)
    id = request["id"]
    method = request["method"]
    params = request["params"]
    params = {} if params.nil?
    # Without a method it is no request at all; a notification with bad params is dropped.
    unless method.is_a?(String) && params.is_a?(Hash)
      error(id, -32600, "Invalid Request") if request.key?("id") || !method.is_a?(String)
      return
    end
    if !request.key?("id") && method.start_with?("notifications/")
      cancel_job(params["requestId"]) if method == "notifications/cancelled"
      return
    end
    if method == "tools/call" && params["name"] == "wait_session"
      arguments = params["arguments"].is_a?(Hash) ? params["arguments"] : {}
      start_wait(id, arguments)
      return
    end
    answer(id, dispatch(method, params))
  rescue StandardError => failure
    error(id, -32000, failure.message)
  end

  def finish
    threads = []
    @jobs_lock.synchronize do
      @jobs.each_value do |job|
        job[:cancelled] = true
        next unless job[:thread]&.alive?
        job[:thread].raise(WaitCancelled)
        threads << job[:thread]
      end
    end
    threads.each { |thread| thread.join(1) }
    @controlled.dup.each do |tab|
      send_request("release_tab", { "tab" => tab }, 0.5, keep_unanswered: true)
    rescue StandardError
      nil
    end
  end
end

def command_mcp
  McpServer.new.serve
  0
end
