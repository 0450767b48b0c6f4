-- Marks of limited requests (failed sign-ins, feedback), so that every server process counts the same ones. The
-- keys are keyed hashes. Only the server itself reads and writes them: the callers' role gets no rights here.
CREATE TABLE request_marks (
  scope TEXT COLLATE "C" NOT NULL,
  key TEXT COLLATE "C" NOT NULL,
  at BIGINT NOT NULL,
  attempt BIGINT NOT NULL);
CREATE INDEX request_marks_by_key ON request_marks (scope, key, at);
CREATE INDEX request_marks_by_attempt ON request_marks (attempt);
REVOKE ALL ON request_marks FROM PUBLIC;
