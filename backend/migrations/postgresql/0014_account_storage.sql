-- Each account's stored characters, a running count that writes of the table interface keep and check against the
-- storage allowance. Only the server itself reads and writes it: the callers' role gets no rights here.
CREATE TABLE account_storage (
  user_id TEXT COLLATE "C" PRIMARY KEY REFERENCES auth_users(id) ON DELETE CASCADE,
  bytes BIGINT NOT NULL,
  counted_at BIGINT NOT NULL);
REVOKE ALL ON account_storage FROM PUBLIC;
