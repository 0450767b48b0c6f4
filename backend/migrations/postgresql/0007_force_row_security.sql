-- Row security holds for the tables' owner too: the server's own account reads and writes everything through a
-- policy of its own, named for it, and every other role that may come to own or reach a table meets the policies.
DO $$
DECLARE
  t text;
BEGIN
  FOR t IN SELECT DISTINCT tablename FROM pg_policies WHERE schemaname = current_schema() LOOP
    EXECUTE format('CREATE POLICY server_rows ON %I TO %I USING (true) WITH CHECK (true)', t, current_user);
    EXECUTE format('ALTER TABLE %I FORCE ROW LEVEL SECURITY', t);
  END LOOP;
END $$;
